// Checks a recorded output stream (raw 32-bit float stereo at 48000 Hz): not silent, its
// dominant frequency where expected, no silent gap longer than one device chunk.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int RATE = 48000;
constexpr int CHUNK = 512;
constexpr float SILENT = 1e-5f;    // below this a frame counts as silence
constexpr double MIN_RMS = 0.003;  // the mix is played at half volume
constexpr int FFT_SIZE = 1 << 16;  // 1.37 s, 0.73 Hz per bin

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

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s RECORDING.f32 EXPECTED_HZ [TOLERANCE_PERCENT]\n", argv[0]);
        return 2;
    }
    double expected = atof(argv[2]);
    double tolerance = argc > 3 ? atof(argv[3]) : 2.0;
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

    size_t first = 0;
    while (first < frames && std::fabs(raw[2 * first]) < SILENT && std::fabs(raw[2 * first + 1]) < SILENT)
        first++;
    if (first == frames) {
        printf("FAIL: the recording is silent\n");
        return 1;
    }
    printf("first sound after %.3f s\n", (double)first / RATE);

    // Silent runs after the first sound; the device's last chunk may be cut by the stop.
    size_t longest = 0, run = 0, gaps = 0;
    for (size_t i = first; i < frames; i++) {
        bool silent = std::fabs(raw[2 * i]) < SILENT && std::fabs(raw[2 * i + 1]) < SILENT;
        run = silent ? run + 1 : 0;
        if (run == CHUNK + 1)
            gaps++;
        longest = std::max(longest, run);
    }
    // Chunks equal to the one before: the ring ran dry and its newest frames were repeated.
    size_t repeats = 0;
    for (size_t c = first / CHUNK + 2; (c + 1) * CHUNK <= frames; c++)
        if (std::equal(&raw[2 * c * CHUNK], &raw[2 * (c + 1) * CHUNK], &raw[2 * (c - 1) * CHUNK]))
            repeats++;
    printf("longest silent run %zu frames (%.1f ms), %zu longer than a chunk; %zu repeated chunks\n",
           longest, longest * 1000.0 / RATE, gaps, repeats);

    // Analyse from half a second after the first sound, past any start-up click.
    size_t from = first + RATE / 2;
    if (from + FFT_SIZE > frames) {
        printf("FAIL: less than %.2f s of sound to analyse\n", (double)FFT_SIZE / RATE + 0.5);
        return 1;
    }
    double sum = 0;
    std::vector<std::complex<double>> a(FFT_SIZE);
    for (int i = 0; i < FFT_SIZE; i++) {
        double x = 0.5 * (raw[2 * (from + i)] + raw[2 * (from + i) + 1]);
        sum += x * x;
        double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (FFT_SIZE - 1));
        a[i] = x * hann;
    }
    double rms = std::sqrt(sum / FFT_SIZE);
    fft(a);
    int peak = 1;
    for (int k = 2; k < FFT_SIZE / 2; k++) // bin 0 (DC) is not a tone
        if (std::abs(a[k]) > std::abs(a[peak]))
            peak = k;
    double hz = (double)peak * RATE / FFT_SIZE;
    printf("rms %.4f, dominant frequency %.1f Hz (expected %.1f Hz +- %.1f%%)\n", rms, hz,
           expected, tolerance);

    int status = 0;
    if (rms < MIN_RMS) {
        printf("FAIL: too quiet (rms below %.3f)\n", MIN_RMS);
        status = 1;
    }
    double bin = (double)RATE / FFT_SIZE;
    if (std::fabs(hz - expected) > std::max(expected * tolerance / 100, 2 * bin)) {
        printf("FAIL: dominant frequency off\n");
        status = 1;
    }
    if (gaps) {
        printf("FAIL: silent gaps longer than one chunk (%d frames)\n", CHUNK);
        status = 1;
    }
    return status;
}
