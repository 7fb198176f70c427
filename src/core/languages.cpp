/*
 * Holds the game's translated texts in one table and looks them up by key and language. The table
 * is built once, on the first lookup, together with a map from each key to its position in the
 * table. Text and size lookups go through the same steps: the key gives a row, the language code
 * gives a column, and the type stored there decides whether the caller gets a value. Nothing here
 * throws for an unknown key or code: a missing key gives an empty result and an unknown code falls
 * back to the first column, English. Image names use the same fallback, so pictures and texts
 * agree on the language.
 */
#include "core/languages.h"

#include "version.h"

#include <map>

namespace core {

namespace languages {

namespace {

// Fills the English column of the size keys. It is neither a string nor an int, so both text() and
// number() come back empty for it.
constexpr std::monostate none;

// Eight lines: name and version, the years, a gap, who made it, a gap, the thanks.
std::string credits(std::string_view version, std::string_view years, std::string_view createdBy,
                    std::string_view thanks) {
    std::string s = "Kelvarro ";
    s += version;
    s += "\n";
    s += years;
    // The first break ends the line of the years, the second leaves line three blank.
    s += "\n\n";
    s += createdBy;
    // The leading break closes the createdBy line, which was added without one. The two names take
    // lines five and six, and the double break at the end makes line seven empty before the
    // thanks.
    s += "\nBrightfen\nKelvarro Crew\n\n";
    s += thanks;
    return s;
}

// The two credits entries are put together first because their text is computed; every other row
// is a literal. A row with fewer values than there are codes would still compile: the rest stay
// std::monostate, and text() gives an empty string for them.
std::vector<Entry> buildEntries() {
    // Both arrays follow the order of `codes` and are indexed by the loop below up to
    // codes.size(). A new code needs a new element in each, or the loop reads past their end.
    const char* createdBy[] = {"created by", "kreiert von", "zommbastlt vo"};
    const char* thanks[] = {"Thanks for playing! :)", "Danke für's spielen! :)",
                            "Dongsche fias spün! :)"};
    Entry android{"infoScreen", {}};
    Entry otherPlatforms{"infoScreenIOS", {}};
    for (size_t i = 0; i < codes.size(); ++i) {
        // Only this entry follows settings::version; the other one has a fixed version and its own
        // years. The temporary string lives until the call returns, which is long enough for the
        // string_view parameter.
        android.values[i] = credits(std::string("v") + settings::version, "2014 - 2018", createdBy[i], thanks[i]);
        otherPlatforms.values[i] = credits("v1.0", "2014 - 2016", createdBy[i], thanks[i]);
    }

    // Values in the order of `codes`: "en", "de", "vie".
    // clang-format off
    std::vector<Entry> table = {
        android,
        otherPlatforms,
        {"l1Loading", {"Loading...", "Lade...", "I lod..."}},
        {"textProgress", {"Loading", "Lade", "I lod amoi des Spü"}},
        {"score", {"Score", "Punkte", "Punktä"}},
        {"level", {"Level", "Level", "Level"}},
        {"infoText1",
         {"Hang on a sec'.\nI'm loading the video.\nJust for you! :-)",
          "Moment...\nLade das Video.\nNur für Dich! :-)",
          "Woart an Moment.\nI lod' des Video.\nFia di, oida Hawara!"}},
        {"infoText10",
         {"Hang on some more seconds.\nTrying to get the video!",
          "Bitte warten.\nVersuche das Video zu laden!",
          "Dauert no...\nI lod' weida fia di!"}},
        {"infoText20",
         {"Trying to load the video.\nPlease make sure you are online!",
          "Suche das Video.\nBitte sicherstellen, dass Du online bist.",
          "I probiers wieda...\nBitte schau, daß't online bist."}},
        {"infoText30",
         {"Still trying to load the video.\nAre you online? :-)",
          "Versuche das Video zu laden.\nBist Du online?",
          "I probier des Video zu lodn.\nBist eh online, oda?"}},
        {"infoText40",
         {"Still trying to load the video.\nAre you online? :-)",
          "Versuche das Video zu laden.\nBist Du online?",
          "I probier des Video zu lodn.\nBist eh online, oda?"}},
        {"infoText50",
         {"Please check your connection.\nAre you online? :-)",
          "Bitte prüfe Deine Verbindung.\nBist Du online? :-)",
          "Geh bitte schau nochamoi,\nob Du eh online bist.:-)"}},
        {"infoText60",
         {"Are you online?\nPlease check your connection. :-)",
          "Bist Du online?\nBitte prüfe Deine Internetverbindung.",
          "Du, sog, bist Du online?\nSchau nochamoi noch! :-)"}},
        {"own", {"Earned", "Anzahl", "Host"}},
        {"booster", {"Booster", "Booster", "Booster"}},
        {"santa", {"Santa", "Weihnachtsmann", "Weihnochtsmaxl"}},
        {"reindeer", {"Reindeer", "Rentier", "Rentier"}},
        {"panda", {"Panda", "Panda", "Panda"}},
        {"rabbit", {"Rabbit", "Hase", "Hos"}},
        {"chicken", {"Chicken", "Huhn", "Hendl"}},
        {"sheep", {"Sheep", "Schaf", "Schof"}},
        {"argentina", {"Argentina", "Argentinien", "Argentinien"}},
        {"sArgentina", {none, 23, 23}},
        {"austria", {"Austria", "Österreich", "Österreich"}},
        {"sAustria", {none, 23, 23}},
        {"belgium", {"Belgium", "Belgien", "Belgien"}},
        {"brazil", {"Brazil", "Brasilien", "Brasilien"}},
        {"colombia", {"Colombia", "Kolumbien", "Kolumbien"}},
        {"croatia", {"Croatia", "Kroatien", "Kroatien"}},
        {"england", {"England", "England", "England"}},
        {"france", {"France", "Frankreich", "Frankreich"}},
        {"sFrance", {none, 23, 23}},
        {"germany", {"Germany", "Deutschland", "Deutschland"}},
        {"sGermany", {none, 23, 23}},
        {"italy", {"Italy", "Italien", "Italien"}},
        {"japan", {"Japan", "Japan", "Japan"}},
        {"mexico", {"Mexico", "Mexiko", "Mexiko"}},
        {"netherlands", {"Netherlands", "Niederlande", "Niederlande"}},
        {"poland", {"Poland", "Polen", "Polen"}},
        {"portugal", {"Portugal", "Portugal", "Portugal"}},
        {"russia", {"Russia", "Russland", "Russland"}},
        {"southKorea", {"South Korea", "Südkorea", "Südkorea"}},
        {"spain", {"Spain", "Spanien", "Spanien"}},
        {"sweden", {"Sweden", "Schweden", "Schweden"}},
        {"switzerland", {"Switzerland", "Schweiz", "Schweiz"}},
        {"usa", {"USA", "USA", "USA"}},
        {"levelsCompleted", {"Levels completed", "Levels geschafft", "Levels owedruckt"}},
        {"goalsShot", {"Goals shot", "Tore geschossen", "Wuchtln einedruckt"}},
        {"tryHarder", {"Try harder :)", "Probier's nochmal :)", "Streng di mehr on :)"}},
        {"tapHere", {"(TAP HERE)", "(HIER TIPPEN)", "(DRUCK DO DRAUF)"}},
        {"eNoConnection",
         {"Couldn't connect to server.",
          "Keine Verbindung.",
          "Ka Vabindung zum Server."}},
        {"eNameInUse", {"Name in use, try again!", "Name bereits vergeben!", "Leida scho vagebn!"}},
        {"eNameGeneralError",
         {"Couldn't set name :-(",
          "Nicht gespeichert :-(",
          "Hot net gefunkt :-("}},
        {"eEnterName",
         {"Please enter a name!",
          "Bitte Namen eintragen!",
          "Muasst scho wos eintrogn!"}},
        {"checking", {"Checking", "Prüfe", "I schau moi"}},
        {"notEnoughCoins",
         {"Sorry,\nnot enough coins!\nShoot more goals :-)",
          "Nicht genug Münzen!\nSchieß mehr Tore :-)",
          "Dir föht no a Marie!\nSchiaß afoch mehr Toa!"}},
        {"buy", {"Buy", "Kaufe", "Kauf"}},
        {"buyA", {"Buy a", "Kaufe einen", "Kauf an"}},
        {"wsRank", {"Rank", "Platz", "Plotz"}},
        {"wsName", {"Name", "Name", "Nome"}},
        {"wsLevels", {"Levels", "Levels", "Levels"}},
        {"wsScore", {"Score", "Punkte", "Punktä"}},
        {"wsLoading", {"Loading...", "Lade...", "I lod..."}},
        {"wsENoConnection",
         {"Couldn't connect to online high score table.",
          "Verbindung zur Online Weltrangliste fehlgeschlagen.",
          "Do hots wos - de Vabindung zur Wödronglistn hot net hinghaut."}},
        {"wsENoLoad",
         {"Couldn't load scores :-(",
          "Weltrangliste konnte nicht geladen werden.",
          "I hob de Wödronglistn net lodn kennan."}},
        {"wsENoLoad2",
         {"Error loading online high score table.",
          "Fehler beim Laden der Online Weltrangliste.",
          "Do hots wos beim Lodn vo da Wödronglistn."}},
    };
    // clang-format on
    return table;
}

// Member order matters: members are initialised in the order they are declared, and the lambda for
// `index` reads `entries`, so `entries` has to come first.
struct Catalogue {
    std::vector<Entry> entries = buildEntries();
    // Maps a key to its position in `entries`. std::less<> lets find() and count() take a
    // string_view without building a std::string for each lookup.
    std::map<std::string, size_t, std::less<>> index = [this] {
        std::map<std::string, size_t, std::less<>> m;
        // emplace keeps the first position when a key occurs twice: a repeated row would still
        // show up in entries(), but lookups would not reach it.
        for (size_t i = 0; i < entries.size(); ++i) m.emplace(entries[i].key, i);
        return m;
    }();
};

const Catalogue& catalogue() {
    // Built when control first gets here; should several threads arrive at once, the others wait
    // until it is finished. Being const and static, it allows references and pointers into it to
    // be handed out.
    static const Catalogue c;
    return c;
}

// Compares exactly, including case: "vie" gives 2, while "DE" and "" both give 0, the English
// column. The result is below codes.size() in every case, so callers index with it unchecked.
size_t codeIndex(std::string_view lang) {
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == lang) return i;
    }
    return 0;
}

// Null means the key is unknown; the language alone can't cause it. For "score" in "de" the map
// gives row 4 and codeIndex gives column 1, which holds "Punkte". A size key in English gives a
// valid pointer to an empty value, so callers still have to check the type.
const Value* find(std::string_view key, std::string_view lang) {
    const Catalogue& c = catalogue();
    auto it = c.index.find(key);
    return it == c.index.end() ? nullptr : &c.entries[it->second].values[codeIndex(lang)];
}

}  // namespace

const std::vector<Entry>& entries() {
    return catalogue().entries;
}

// True for size keys as well: has("sAustria") holds although text() is empty for that key in every
// language.
bool has(std::string_view key) {
    return catalogue().index.count(key) > 0;
}

const std::string& text(std::string_view key, std::string_view lang) {
    // The function returns a reference, so the empty result needs an object that outlives the
    // call.
    static const std::string empty;
    const Value* v = find(key, lang);
    const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? *s : empty;
}

// number("sFrance", "de") is 23. The same key in "en" holds std::monostate, so get_if finds no int
// and the result is nullopt, just as for an unknown key.
std::optional<int> number(std::string_view key, std::string_view lang) {
    const Value* v = find(key, lang);
    const int* n = v ? std::get_if<int>(v) : nullptr;
    return n ? std::optional<int>(*n) : std::nullopt;
}

}  // namespace languages

// Takes the base without language or extension: "levelselectstart" in "de" becomes
// "levelselectstart_de.png". Whether such a picture exists is not checked here.
std::string langImage(std::string_view base, std::string_view lang) {
    std::string name(base);
    name += '_';
    // As with the texts, a code that is none of ours (no language chosen yet) reads as English.
    name += languages::codes[languages::codeIndex(lang)];
    name += ".png";
    return name;
}

}  // namespace core
