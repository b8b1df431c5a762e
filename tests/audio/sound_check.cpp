// Checks the sound a guest rendered (raw 32-bit float stereo at 48000 Hz, as --record-sound
// writes it) that loops a sample of known cycle length at known periods: long enough, not
// silent, the tones where the periods put them, no silence that cuts into a sounding note
// for longer than one chunk, no chunk twice. With --played, also what the audio device
// played meanwhile (SDL's disk driver): the rendered frames in order, each once, at full
// level but for the fades around the silences where the device found nothing to play.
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
constexpr double MIN_RMS = 0.006; // as rendered: the device plays it at half this
constexpr int WINDOW = 4096;      // 85 ms: shorter than one note of the tune
constexpr int HOP = 2048;
constexpr int FFT_SIZE = 1 << 14;     // zero-padded: 2.9 Hz per bin
constexpr double MATCH_PERCENT = 3.0; // how far a tone may be from its note
constexpr double MIN_MATCHED = 0.85;  // share of the loud windows that must match
constexpr double PLAYED_LEVEL = 0.5;  // the program mixes into the device at half volume
constexpr int RAMP = 240;             // the device's fade in or out: 5 ms
constexpr int LOOK_AHEAD = 16;        // rendered frames a played one may follow at once
constexpr int LOST_PER_GAP = 16;      // faded below hearing at a silence's edge
constexpr float QUIET = 1e-3f;        // played this low, a frame may vanish into silence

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

std::vector<float> read_frames(const char *path)
{
    std::vector<float> raw;
    FILE *f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "cannot open the recording %s\n", path);
        exit(1);
    }
    float buf[4096];
    size_t got;
    while ((got = fread(buf, sizeof(float), 4096, f)) > 0)
        raw.insert(raw.end(), buf, buf + got);
    fclose(f);
    raw.resize(raw.size() & ~(size_t)1);
    return raw;
}

bool silent(const std::vector<float> &raw, size_t i)
{
    return std::fabs(raw[2 * i]) < SILENT && std::fabs(raw[2 * i + 1]) < SILENT;
}

// Frame p of the playback is frame r of the rendering at a level in (0, 1): a fade.
bool faded(const std::vector<float> &played, size_t p, const std::vector<float> &rendered, size_t r)
{
    double level = -1;
    for (int side = 0; side < 2; side++) {
        double x = PLAYED_LEVEL * rendered[2 * r + side], y = played[2 * p + side];
        if (x == 0) {
            if (y != 0) // silence stays silence at any level
                return false;
            continue;
        }
        double g = y / x;
        if (!(g > 0 && g < 1 + 1e-6) || (level >= 0 && std::fabs(g - level) > 1e-4))
            return false;
        level = g;
    }
    return level >= 0;
}

bool same(const std::vector<float> &played, size_t p, const std::vector<float> &rendered, size_t r)
{
    return played[2 * p] == (float)(PLAYED_LEVEL * rendered[2 * r]) &&
           played[2 * p + 1] == (float)(PLAYED_LEVEL * rendered[2 * r + 1]);
}

// What the device played against what was rendered (at the level the program mixes it). Returns 0 or 1 (a failure printed).
int check_played(const std::vector<float> &played, const std::vector<float> &rendered)
{
    size_t frames = played.size() / 2, total = rendered.size() / 2;
    size_t next = 0; // the rendered frame the device plays next
    size_t exact = 0, fades = 0, run = 0, longest_run = 0, lost = 0, lost_here = 0, gaps = 0, sounding = 0;
    bool in_gap = true;
    // Rendered frames passed over without being heard: only a fade's quietest frames may
    // vanish, at the edge of a silence.
    auto pass_over = [&](size_t to) {
        for (; next < to; next++)
            if (std::fabs(rendered[2 * next]) >= QUIET || std::fabs(rendered[2 * next + 1]) >= QUIET) {
                lost++;
                lost_here++;
            }
        return lost_here <= LOST_PER_GAP;
    };
    for (size_t p = 0; p < frames; p++) {
        if (silent(played, p)) {
            if (!in_gap)
                gaps++;
            in_gap = true;
            lost_here = 0;
            continue;
        }
        in_gap = false;
        sounding++;
        for (;;) {
            if (next >= total) {
                printf("FAIL: the device played frame %zu (%.3f s) after the last rendered frame\n", p,
                       (double)p / RATE);
                return 1;
            }
            size_t k = next;
            while (k < next + LOOK_AHEAD && k < total && !same(played, p, rendered, k))
                k++;
            bool ok = true;
            if (k < next + LOOK_AHEAD && k < total) {
                ok = pass_over(k);
                next++;
                exact++;
                run = 0;
            } else if (faded(played, p, rendered, next)) {
                next++;
                fades++;
                longest_run = std::max(longest_run, ++run);
            } else {
                // A rendered frame the device played too low to see, or a rest's silence.
                ok = pass_over(next + 1);
                if (ok)
                    continue;
            }
            if (!ok) {
                printf("FAIL: the device played frame %zu (%.3f s), which is not the rendered frame %zu or "
                       "one shortly after it: %zu rendered frames lost\n",
                       p, (double)p / RATE, next, lost_here);
                return 1;
            }
            break;
        }
    }
    printf("played: %zu sounding frames (%.2f s), %zu as rendered, %zu faded (longest fade %zu), %zu "
           "silences, %zu rendered frames unheard, up to rendered frame %zu of %zu\n",
           sounding, (double)sounding / RATE, exact, fades, longest_run, gaps, lost, next, total);
    int status = 0;
    if (sounding < (size_t)RATE) {
        printf("FAIL: the device played less than a second of sound\n");
        status = 1;
    }
    // Each silence has a fade out before it and a fade in after it, each at most one ramp
    // long (a fade in the ring cut short runs straight into a fade out).
    if (longest_run > 2 * (RAMP + 1) || fades > 2 * (RAMP + 1) * (gaps + 1)) {
        printf("FAIL: more faded frames than the device's fades explain\n");
        status = 1;
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // --seconds S: the rendered sound lasts at least this long from its first sound.
    // --played FILE: what the audio device played meanwhile, checked against it.
    double want_seconds = 0;
    const char *played_path = nullptr;
    while (argc > 2 && argv[1][0] == '-' && argv[1][1] == '-') {
        std::string option = argv[1];
        if (option == "--seconds")
            want_seconds = atof(argv[2]);
        else if (option == "--played")
            played_path = argv[2];
        else
            break;
        argv += 2;
        argc -= 2;
    }
    if (argc < 4) {
        fprintf(stderr, "usage: %s [--seconds S] [--played PLAYED.f32] RENDERED.f32 BYTES_PER_CYCLE PERIOD...\n",
                argv[0]);
        return 2;
    }
    double cycle = atof(argv[2]);
    std::vector<double> notes;
    for (int i = 3; i < argc; i++)
        notes.push_back(PAULA_CLOCK / (atof(argv[i]) * cycle));
    std::vector<float> raw = read_frames(argv[1]);
    size_t frames = raw.size() / 2;
    printf("rendered %.2f s (%zu frames)\n", (double)frames / RATE, frames);
    std::vector<double> mono(frames);
    for (size_t i = 0; i < frames; i++)
        mono[i] = 0.5 * ((double)raw[2 * i] + raw[2 * i + 1]);

    size_t first = 0;
    while (first < frames && silent(raw, first))
        first++;
    if (first == frames) {
        printf("FAIL: the rendered sound is silent\n");
        return 1;
    }
    printf("first sound after %.3f s\n", (double)first / RATE);
    int status = 0;
    if ((double)(frames - first) < want_seconds * RATE) {
        printf("FAIL: %.2f s rendered from the first sound on, not %.2f s\n", (double)(frames - first) / RATE,
               want_seconds);
        status = 1;
    }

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
        if (!silent(raw, i)) {
            i++;
            continue;
        }
        size_t start = i;
        while (i < frames && silent(raw, i))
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
    // Chunks equal to the one before: frames that came twice.
    size_t repeats = 0;
    for (size_t c = first / CHUNK + 2; (c + 1) * CHUNK <= frames; c++) {
        bool quiet = true;
        for (size_t k = c * CHUNK; k < (c + 1) * CHUNK && quiet; k++)
            quiet = silent(raw, k);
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
    if (repeats) {
        printf("FAIL: frames came twice\n");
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
    if (played_path && check_played(read_frames(played_path), raw) != 0)
        status = 1;
    return status;
}
