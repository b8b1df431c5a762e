// Checks a recorded output stream (raw 32-bit float stereo at 48000 Hz) of a guest that
// loops a sample of known cycle length at known periods: not silent, the tones where the
// periods put them, no silence that cuts into a sounding note for longer than one chunk.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 48000;
constexpr int CHUNK = 512; // frames per device callback
constexpr double PAULA_CLOCK = 3546895.0;
constexpr float SILENT = 1e-5f;   // below this a frame counts as silence
constexpr double MIN_RMS = 0.003; // the mix is played at half volume
constexpr int WINDOW = 4096;      // 85 ms: shorter than one note of the tune
constexpr int HOP = 2048;
constexpr int FFT_SIZE = 1 << 14;     // zero-padded: 2.9 Hz per bin
constexpr double MATCH_PERCENT = 3.0; // how far a tone may be from its note
constexpr double MIN_MATCHED = 0.85;  // share of the loud windows that must match

void fft(std::vector<std::complex<double>> &a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w = std::polar(1.0, -2 * M_PI / (double)len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> t = 1;
            for (size_t k = 0; k < len / 2; k++, t *= w) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * t;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Dominant frequency of `count` mono frames from `x`, Hann-windowed, with the peak
// refined between bins.
double dominant(const std::vector<double> &x, size_t from, int count)
{
    std::vector<std::complex<double>> a(FFT_SIZE);
    for (int i = 0; i < count; i++)
        a[i] = x[from + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (count - 1)));
    fft(a);
    int peak = 2;
    for (int k = 3; k < FFT_SIZE / 2 - 1; k++) // the lowest bins are DC, not a tone
        if (std::abs(a[k]) > std::abs(a[peak]))
            peak = k;
    double l = std::abs(a[peak - 1]), c = std::abs(a[peak]), r = std::abs(a[peak + 1]);
    double shift = (l - 2 * c + r) != 0 ? 0.5 * (l - r) / (l - 2 * c + r) : 0;
    return (peak + shift) * RATE / FFT_SIZE;
}

} // namespace

int main(int argc, char **argv)
{
    // --from SECONDS: the guest was still held (splash and help pages) before then.
    double from_seconds = 0;
    if (argc > 2 && std::string(argv[1]) == "--from") {
        from_seconds = atof(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc < 4) {
        fprintf(stderr, "usage: %s [--from SECONDS] RECORDING.f32 BYTES_PER_CYCLE PERIOD...\n", argv[0]);
        return 2;
    }
    double cycle = atof(argv[2]);
    std::vector<double> notes;
    for (int i = 3; i < argc; i++)
        notes.push_back(PAULA_CLOCK / (atof(argv[i]) * cycle));
    FILE *f = fopen(argv[1], "rb");
    if (!f) {
        fprintf(stderr, "cannot open the recording %s\n", argv[1]);
        return 1;
    }
    std::vector<float> raw;
    float buf[4096];
    size_t got;
    while ((got = fread(buf, sizeof(float), 4096, f)) > 0)
        raw.insert(raw.end(), buf, buf + got);
    fclose(f);
    size_t frames = raw.size() / 2;
    printf("recorded %.2f s (%zu frames)\n", (double)frames / RATE, frames);
    std::vector<double> mono(frames);
    for (size_t i = 0; i < frames; i++)
        mono[i] = 0.5 * ((double)raw[2 * i] + raw[2 * i + 1]);

    auto silent = [&](size_t i) { return std::fabs(raw[2 * i]) < SILENT && std::fabs(raw[2 * i + 1]) < SILENT; };
    size_t first = std::min(frames, (size_t)(from_seconds * RATE));
    while (first < frames && silent(first))
        first++;
    if (first == frames) {
        printf("FAIL: the recording is silent\n");
        return 1;
    }
    printf("first sound after %.3f s (looked from %.3f s on)\n", (double)first / RATE, from_seconds);
    int status = 0;

    double peak = 0, sum = 0;
    for (size_t i = first; i < frames; i++) {
        peak = std::max(peak, std::fabs(mono[i]));
        sum += mono[i] * mono[i];
    }
    double rms = std::sqrt(sum / (double)(frames - first));
    printf("from the first sound on: peak %.4f, rms %.4f\n", peak, rms);
    if (rms < MIN_RMS) {
        printf("FAIL: too quiet (rms below %.3f)\n", MIN_RMS);
        status = 1;
    }

    // The guest's rests are silent too, but a note fades out before its rest begins; a
    // silence that starts while a note is still loud is a dropout.
    size_t longest = 0, cuts = 0;
    for (size_t i = first; i < frames;) {
        if (!silent(i)) {
            i++;
            continue;
        }
        size_t start = i;
        while (i < frames && silent(i))
            i++;
        if (i == frames)
            break; // the stop may cut the last chunk
        size_t run = i - start;
        longest = std::max(longest, run);
        double before = 0;
        for (size_t k = start > 128 ? start - 128 : 0; k < start; k++)
            before = std::max(before, std::fabs(mono[k]));
        if (run > CHUNK && before > 0.25 * peak) {
            printf("dropout of %zu frames at %.3f s after a level of %.4f\n", run, (double)start / RATE, before);
            cuts++;
        }
    }
    // Chunks equal to the one before: the ring ran dry and its newest frames came again.
    size_t repeats = 0;
    for (size_t c = first / CHUNK + 2; (c + 1) * CHUNK <= frames; c++) {
        bool quiet = true;
        for (size_t k = c * CHUNK; k < (c + 1) * CHUNK && quiet; k++)
            quiet = silent(k);
        if (!quiet && std::equal(&raw[2 * c * CHUNK], &raw[2 * (c + 1) * CHUNK], &raw[2 * (c - 1) * CHUNK]))
            repeats++;
    }
    printf("longest silence %zu frames (%.1f ms), %zu dropouts over one chunk, %zu repeated "
           "chunks\n",
           longest, longest * 1000.0 / RATE, cuts, repeats);
    if (cuts) {
        printf("FAIL: silence cut into sounding notes for longer than one chunk\n");
        status = 1;
    }

    // Tones: every loud window's dominant frequency must be one of the notes.
    std::vector<double> level;
    for (size_t w = first; w + WINDOW <= frames; w += HOP) {
        double s = 0;
        for (int i = 0; i < WINDOW; i++)
            s += mono[w + i] * mono[w + i];
        level.push_back(std::sqrt(s / WINDOW));
    }
    double loudest = level.empty() ? 0 : *std::max_element(level.begin(), level.end());
    size_t loud = 0, matched = 0;
    std::set<int> heard;
    for (size_t n = 0; n < level.size(); n++) {
        if (level[n] < 0.3 * loudest)
            continue;
        loud++;
        double hz = dominant(mono, first + n * HOP, WINDOW);
        size_t k = 0;
        while (k < notes.size() && std::fabs(hz - notes[k]) > notes[k] * MATCH_PERCENT / 100)
            k++;
        if (k < notes.size()) {
            matched++;
            heard.insert((int)k);
        } else {
            printf("  window at %.3f s: %.1f Hz is no note\n", (double)(first + n * HOP) / RATE, hz);
        }
    }
    printf("tones: %zu of %zu loud windows at a note's frequency (%.0f%%), %zu of %zu notes "
           "heard\n",
           matched, loud, loud ? 100.0 * matched / loud : 0.0, heard.size(), notes.size());
    for (size_t k = 0; k < notes.size(); k++)
        printf("  period %s: %.1f Hz%s\n", argv[3 + k], notes[k], heard.count((int)k) ? " heard" : "");
    size_t want = std::min<size_t>(notes.size(), 3);
    if (loud == 0 || (double)matched < MIN_MATCHED * (double)loud || heard.size() < want) {
        printf("FAIL: the tones do not match the sample and its periods\n");
        status = 1;
    }
    return status;
}
