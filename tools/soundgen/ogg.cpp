/*
 * Encodes mono samples into an Ogg Vorbis stream held in memory, then hands the finished bytes to
 * writeWholeFile. Samples pass through three stages: libvorbis's analysis cuts them into blocks,
 * its bitrate manager turns blocks into packets, and libogg gathers packets into pages, which are
 * appended to one string. An Encoder serves for a single stream, since encode() ends the stream
 * and moves the string out.
 */
#include "ogg.h"

#include "whole_file.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vorbis/vorbisenc.h>

namespace soundgen {

namespace {

// libvorbis's state, torn down in reverse order whatever happens.
class Encoder {
public:
    explicit Encoder(const OggDef& def) {
        vorbis_info_init(&m_info);
        // A throwing constructor never runs the destructor, so the one structure set up so far is
        // cleared by hand.
        if (vorbis_encode_init_vbr(&m_info, 1, kRate, def.quality) != 0) {
            vorbis_info_clear(&m_info);
            throw std::runtime_error("the Vorbis encoder refuses quality " +
                                     std::to_string(def.quality));
        }
        vorbis_comment_init(&m_comment);
        vorbis_analysis_init(&m_dsp, &m_info);
        vorbis_block_init(&m_dsp, &m_block);
        ogg_stream_init(&m_stream, static_cast<int>(def.serial));
    }
    ~Encoder() {
        ogg_stream_clear(&m_stream);
        vorbis_block_clear(&m_block);
        vorbis_dsp_clear(&m_dsp);
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
    }
    // The libvorbis structures point at one another (m_dsp at m_info, m_block at m_dsp), so a copy
    // would refer to and free the original's state.
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    std::string encode(const Buffer& samples) {
        ogg_packet header, comments, codebooks;
        vorbis_analysis_headerout(&m_dsp, &m_comment, &header, &comments, &codebooks);
        ogg_stream_packetin(&m_stream, &header);
        ogg_stream_packetin(&m_stream, &comments);
        ogg_stream_packetin(&m_stream, &codebooks);
        // The audio starts on a page of its own, as decoders expect.
        ogg_page page;
        while (ogg_stream_flush(&m_stream, &page) != 0) append(page);

        constexpr std::size_t kStep = 4096;
        // Feeding in steps bounds libvorbis's buffer: 10000 samples go in as 4096, 4096 and 1808,
        // each drained before the next.
        for (std::size_t at = 0; at < samples.size(); at += kStep) {
            const std::size_t n = std::min(kStep, samples.size() - at);
            float* in = vorbis_analysis_buffer(&m_dsp, static_cast<int>(n))[0];
            for (std::size_t i = 0; i < n; ++i) in[i] = std::clamp(samples[at + i], -1.0f, 1.0f);
            vorbis_analysis_wrote(&m_dsp, static_cast<int>(n));
            drain();
        }
        vorbis_analysis_wrote(&m_dsp, 0);  // the end of the stream
        drain();
        return std::move(m_out);
    }

private:
    void append(const ogg_page& page) {
        m_out.append(reinterpret_cast<const char*>(page.header), page.header_len);
        m_out.append(reinterpret_cast<const char*>(page.body), page.body_len);
    }
    void drain() {
        while (vorbis_analysis_blockout(&m_dsp, &m_block) == 1) {
            // No packet is taken here, because the bitrate manager hands them out below.
            vorbis_analysis(&m_block, nullptr);
            vorbis_bitrate_addblock(&m_block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&m_dsp, &packet) == 1) {
                ogg_stream_packetin(&m_stream, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&m_stream, &page) != 0) append(page);
            }
        }
        ogg_page page;
        // Until the packet marked as last is in, a part-filled page stays in the stream to take
        // more packets; after it, the rest is forced out.
        if (ogg_stream_eos(&m_stream) == 0) return;
        while (ogg_stream_flush(&m_stream, &page) != 0) append(page);
    }

    vorbis_info m_info;
    vorbis_comment m_comment;
    vorbis_dsp_state m_dsp;
    vorbis_block m_block;
    ogg_stream_state m_stream;
    std::string m_out;
};

}  // namespace

std::uintmax_t writeOgg(const std::filesystem::path& path, const Buffer& samples,
                        const OggDef& def) {
    const std::string out = Encoder(def).encode(samples);
    writeWholeFile(path, out);
    return out.size();
}

}  // namespace soundgen
