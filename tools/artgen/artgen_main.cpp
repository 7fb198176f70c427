// artgen: draws every image of the manifest into the assets directory, or composes a contact
// sheet of drawn images to look at.
//
//   artgen --manifest FILE --out DIR [--font FILE] [--jobs N] [--only NAME]
//   artgen --sheet OUT.png --assets DIR --scene match|winter|menu|shop [--font FILE]
#include "manifest.h"
#include "paint.h"
#include "recipes.h"
#include "sheet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace artgen;

namespace {

const char* const kDefaultFont = "/usr/share/fonts/truetype/play/Play-Bold.ttf";

// An empty `sheet` selects drawing from the manifest, and zero `jobs` leaves the thread count to
// defaultJobs().
struct Options {
    std::string manifest, outDir, font = kDefaultFont, only;
    std::string sheet, assets, scene = "match";
    unsigned jobs = 0;
};

// A bad command line exits with 2, while failed work makes main return 1, so a calling script can
// tell them apart.
[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "artgen: %s\n"
                 "usage: artgen --manifest FILE --out DIR [--font FILE] [--jobs N] [--only NAME]\n"
                 "       artgen --sheet OUT.png --assets DIR --scene match|winter|menu|shop\n",
                 why);
    std::exit(2);
}

Options parseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Stepping i here makes the loop skip the value: with "--out DIR" at index 1 it returns
        // argv[2], and the next pass starts at 3.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(("missing value after " + a).c_str());
            return argv[++i];
        };
        if (a == "--manifest")
            o.manifest = value();
        else if (a == "--out")
            o.outDir = value();
        else if (a == "--font")
            o.font = value();
        else if (a == "--only")
            o.only = value();
        else if (a == "--sheet")
            o.sheet = value();
        else if (a == "--assets")
            o.assets = value();
        else if (a == "--scene")
            o.scene = value();
        else if (a == "--jobs")
            o.jobs = static_cast<unsigned>(std::atoi(value().c_str()));
        else
            usage(("unknown argument " + a).c_str());
    }
    return o;
}

/// Draws one row and writes it under a temporary name, renamed into place only when complete.
void drawRow(const Row& row, PangoContext* text, const fs::path& outDir, unsigned worker) {
    Recipe recipe = findRecipe(row.recipe);
    if (!recipe) throw RowError("unknown recipe \"" + row.recipe + "\"");
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, row.width, row.height);
    cairo_t* cr = cairo_create(surface);
    auto release = [&] {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    };
    try {
        Painter painter(cr, row.width, row.height, text);
        recipe(painter, row);
        // Reading a parameter marks it as used, so this check only makes sense once the recipe has
        // run; before that, each parameter would look unknown.
        row.checkAllUsed();
        // Cairo drawing calls return nothing; a context keeps its first error and ignores later
        // calls, so one test at the end covers the whole recipe.
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
            throw RowError(std::string("cairo: ") + cairo_status_to_string(cairo_status(cr)));
        cairo_surface_flush(surface);
        fs::path target = outDir / row.file;
        fs::path temp = target;
        // The worker number keeps temporary names apart between threads, and staying in the
        // target's directory lets the rename replace an old image in one step.
        temp += ".tmp" + std::to_string(worker);
        cairo_status_t st = cairo_surface_write_to_png(surface, temp.c_str());
        if (st != CAIRO_STATUS_SUCCESS) {
            std::error_code ec;
            fs::remove(temp, ec);
            throw RowError(std::string("writing the PNG: ") + cairo_status_to_string(st));
        }
        fs::rename(temp, target);
    } catch (...) {
        release();
        throw;
    }
    release();
}

/// Worker count: the processors this process may run on (so `taskset` is honoured).
unsigned defaultJobs() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    // hardware_concurrency() may report 0 when the count is unknown, so both paths are held to at
    // least one worker.
    return std::max(1u, std::thread::hardware_concurrency());
}

int generate(const Options& o) {
    auto start = std::chrono::steady_clock::now();
    std::vector<Row> rows;
    try {
        rows = readManifest(o.manifest);
    } catch (const RowError& e) {
        std::fprintf(stderr, "artgen: %s\n", e.what());
        return 1;
    }
    if (!o.only.empty()) {
        // The filter runs after the whole manifest was read, so a malformed row stops the run even
        // when it is not selected. It matches part of the path: "mask" keeps
        // "theme_1/gfx_mask.png".
        std::erase_if(rows, [&](const Row& r) { return r.file.find(o.only) == std::string::npos; });
    }
    fs::path outDir = o.outDir;
    for (const Row& r : rows) fs::create_directories((outDir / r.file).parent_path());

    // Font lookup gives the nearest face instead of failing, so a wrong font file shows up only in
    // the resolved family name. Checking here stops the run before any image is drawn.
    PangoContext* probe = newTextContext();
    std::string family = resolvedFontFamily(probe);
    g_object_unref(probe);
    if (family != "Play") {
        std::fprintf(stderr, "artgen: the game font resolved to \"%s\", not Play\n",
                     family.c_str());
        return 1;
    }

    unsigned jobs = o.jobs ? o.jobs : defaultJobs();
    std::atomic<size_t> next{0};
    std::mutex errorsMutex;
    std::vector<std::string> errors;
    auto work = [&](unsigned worker) {
        // Pango contexts must not be shared between threads, so each worker makes its own and
        // reuses it for all its rows.
        PangoContext* text = newTextContext();
        // fetch_add hands out each index once, so no two workers draw the same row. Workers beyond
        // the row count get an index past the end and leave.
        for (size_t i; (i = next.fetch_add(1)) < rows.size();) {
            const Row& row = rows[i];
            // A failed row is recorded and the loop goes on, so one run reports the faults of all
            // rows.
            try {
                drawRow(row, text, outDir, worker);
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(errorsMutex);
                errors.push_back(o.manifest + ":" + std::to_string(row.line) + ": " + row.file +
                                 " (recipe " + row.recipe + "): " + e.what());
            }
        }
        g_object_unref(text);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < jobs; ++t) pool.emplace_back(work, t);
    // After the joins no worker is left, so `errors` is read below without the mutex.
    for (std::thread& t : pool) t.join();

    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!errors.empty()) {
        // Threads finish in varying order; sorting keeps the report the same from run to run.
        std::sort(errors.begin(), errors.end());
        for (const std::string& e : errors) std::fprintf(stderr, "artgen: %s\n", e.c_str());
        std::fprintf(stderr, "artgen: %zu of %zu images failed\n", errors.size(), rows.size());
        return 1;
    }
    std::printf("artgen: %zu images in %.2f s on %u threads\n", rows.size(), secs, jobs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parseArgs(argc, argv);
    try {
        // The font must be in place before any text context is made, because newTextContext()
        // throws without it.
        loadGameFont(o.font);
        if (!o.sheet.empty()) {
            if (o.assets.empty()) usage("--sheet needs --assets");
            return renderSheet(o.assets, o.scene, o.sheet);
        }
        if (o.manifest.empty() || o.outDir.empty()) usage("--manifest and --out are needed");
        return generate(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "artgen: %s\n", e.what());
        return 1;
    }
}
