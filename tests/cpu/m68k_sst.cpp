// m68k-sst: runs the 68000 core over a directory of single-step test files and counts passes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "libcpu/m68k.h"
// A flat 16 MB bus, as the tests assume.
#include "support/flat_bus.h"

namespace {

// One recorded snapshot of the processor and memory. The slot order of reg is a contract shared by
// index: read_state fills it in file order, run_test reads slots 15 to 18 by number, and reg_names
// labels the same positions. Each entry of words pairs a bus address with the 16-bit value stored
// there.
struct sst_state {
    uint32_t reg[19]; // d0-d7, a0-a6, usp, ssp, sr, pc
    std::vector<std::pair<uint32_t, uint16_t>> words;
};

struct sst_test {
    std::string name;
    sst_state initial, final;
    uint32_t cycles = 0;
    bool address_error = false;
};

// Little-endian reader over one file's bytes; any overrun marks the reader bad.
struct reader {
    // Held by reference, so the vector must outlive the reader.
    const std::vector<uint8_t> &buf;
    size_t pos = 0;
    bool bad = false;
    // An overrun returns 0 and leaves pos where it was, so callers can read several fields in a
    // row and test bad once at the end.
    uint32_t u32()
    {
        if (pos + 4 > buf.size()) {
            bad = true;
            return 0;
        }
        // The top byte is cast before shifting because a byte promotes to signed int, and 0x80 or
        // more shifted by 24 would not fit one. The bytes 67 45 23 01 give 0x01234567.
        uint32_t v = buf[pos] | (buf[pos + 1] << 8) | (buf[pos + 2] << 16) | (uint32_t(buf[pos + 3]) << 24);
        pos += 4;
        return v;
    }
    uint8_t u8()
    {
        if (pos + 1 > buf.size()) {
            bad = true;
            return 0;
        }
        return buf[pos++];
    }
    uint16_t u16()
    {
        if (pos + 2 > buf.size()) {
            bad = true;
            return 0;
        }
        uint16_t v = uint16_t(buf[pos] | (buf[pos + 1] << 8));
        pos += 2;
        return v;
    }
};

// Steps over one leading word, checks the marker, then takes 19 registers, two more words and a
// counted list of six-byte address and value pairs. False means a wrong marker, an excessive count
// or an overrun.
bool read_state(reader &r, sst_state &s)
{
    r.u32();
    if (r.u32() != 0x01234567)
        return false;
    for (uint32_t &v : s.reg)
        v = r.u32();
    r.u32(); // prefetch words: they are also in RAM
    r.u32();
    uint32_t n = r.u32();
    // The count is checked before the resize so that a damaged file cannot demand a huge
    // allocation; 1048576 entries is the most accepted.
    if (n > (1u << 20))
        return false;
    s.words.resize(n);
    for (auto &w : s.words) {
        w.first = r.u32();
        w.second = r.u16();
    }
    return !r.bad;
}

// Parses one test starting at r.pos and, on success, leaves r.pos on the first byte of the next
// one. The caller reuses t for the whole file, so each field has to be overwritten or reset here.
bool read_test(reader &r, sst_test &t)
{
    // Taken before the size word is read, because the recorded size counts that word too.
    size_t start = r.pos;
    uint32_t size = r.u32();
    if (r.u32() != 0xABC12367)
        return false;
    r.u32();
    if (r.u32() != 0x89ABCDEF)
        return false;
    uint32_t len = r.u32();
    if (r.pos + len > r.buf.size())
        return false;
    t.name.assign(reinterpret_cast<const char *>(&r.buf[r.pos]), len);
    r.pos += len;
    if (!read_state(r, t.initial) || !read_state(r, t.final))
        return false;
    r.u32();
    if (r.u32() != 0x456789AB)
        return false;
    t.cycles = r.u32();
    uint32_t n = r.u32();
    t.address_error = false;
    // Testing bad in the condition ends the loop at the first overrun; a damaged n could otherwise
    // spin through billions of empty reads.
    for (uint32_t i = 0; i < n && !r.bad; ++i) {
        uint8_t kind = r.u8();
        r.u32();
        // Entries vary in length: kind 0 takes 5 bytes (the kind and one word), and any other kind
        // takes 25, with five more words. All must be consumed for the size check below to hold.
        if (kind != 0) {
            for (int k = 0; k < 5; ++k)
                r.u32();
        }
        if (kind == 4 || kind == 5)
            t.address_error = true;
    }
    // The parsed length must equal the recorded size exactly, so a misread layout fails at this
    // test instead of shifting the ones after it.
    if (r.bad || r.pos - start != size)
        return false;
    return true;
}

// Used both for one file and for the sum over files. State and cycle results are counted
// separately, so a test can pass one and fail the other.
struct tally {
    uint64_t run = 0, state_ok = 0, cycles_ok = 0, skipped = 0;
};

const char *reg_names[19] = {"d0", "d1", "d2", "d3", "d4", "d5",  "d6",  "d7", "a0", "a1",
                             "a2", "a3", "a4", "a5", "a6", "usp", "ssp", "sr", "pc"};

// Runs one test; returns whether the state matched, and reports the cycle result.
bool run_test(const sst_test &t, bool &cycles_match, int verbose)
{
    for (auto &w : t.initial.words)
        m68k_write_memory_16(w.first, w.second);
    const uint32_t *r = t.initial.reg;
    // The core is a global that keeps its state between tests, so whatever a previous STOP, double
    // fault or trace left behind is cleared before the registers are loaded.
    m68ki_cpu.stopped = 0;
    m68ki_cpu.halted = 0;
    m68ki_cpu.trace_pending = 0;
    m68ki_cpu.owed_cycles = 0;
    // The supervisor bit in SR decides which stack pointer is the active A7, so SR is set before
    // either stack pointer.
    m68k_set_reg(M68K_REG_SR, r[17]);
    m68k_set_reg(M68K_REG_USP, r[15]);
    m68k_set_reg(M68K_REG_SSP, r[16]);
    // Relies on the register constants running from D0 to A6 without a gap, in the order of reg.
    for (int i = 0; i < 15; ++i)
        m68k_set_reg(m68k_register(M68K_REG_D0 + i), r[i]);
    // The recorded pc is 4 bytes, two prefetched words, ahead of the instruction the core is to
    // execute: a recorded 0x1004 starts the core at 0x1000.
    m68k_set_reg(M68K_REG_PC, r[18] - 4);
    // A budget of 0 still executes one instruction, which makes this call a single step.
    int cycles = m68k_execute(0);

    const uint32_t *f = t.final.reg;
    uint32_t got[19];
    for (int i = 0; i < 15; ++i)
        got[i] = m68k_get_reg(m68k_register(M68K_REG_D0 + i));
    got[15] = m68k_get_reg(M68K_REG_USP);
    got[16] = m68k_get_reg(M68K_REG_SSP);
    got[17] = m68k_get_reg(M68K_REG_SR);
    got[18] = m68k_get_reg(M68K_REG_PC);
    // The final pc is ahead by the same 4 bytes, except after a STOP, where the recorded value is
    // compared unchanged.
    uint32_t want_pc = m68ki_cpu.stopped ? f[18] : f[18] - 4;
    bool ok = true;
    for (int i = 0; i < 19; ++i) {
        uint32_t want = i == 18 ? want_pc : f[i];
        if (got[i] != want) {
            ok = false;
            if (verbose)
                std::printf("  %s: %s = %08x, expected %08x\n", t.name.c_str(), reg_names[i], got[i], want);
        }
    }
    for (auto &w : t.final.words) {
        uint32_t v = m68k_read_memory_16(w.first);
        if (v != w.second) {
            ok = false;
            if (verbose)
                std::printf("  %s: [%06x] = %04x, expected %04x\n", t.name.c_str(), w.first, v, w.second);
        }
    }
    // Both lines show the file's recorded registers, not the core's, so pc appears here in the
    // file's convention, 4 ahead of the value in a mismatch line.
    if (verbose > 2 && (!ok || uint32_t(cycles) != t.cycles)) {
        std::printf("  %s: before", t.name.c_str());
        for (int i = 0; i < 19; ++i)
            std::printf(" %s=%08x", reg_names[i], r[i]);
        std::printf("\n  %s: after ", t.name.c_str());
        for (int i = 0; i < 19; ++i)
            std::printf(" %s=%08x", reg_names[i], f[i]);
        std::printf("\n");
    }
    cycles_match = uint32_t(cycles) == t.cycles;
    if (!cycles_match && verbose > 1)
        std::printf("  %s: %d cycles, expected %u\n", t.name.c_str(), cycles, t.cycles);
    // Leave the bus zeroed for the next test.
    for (auto &w : t.initial.words)
        m68k_write_memory_16(w.first, 0);
    // The instruction may have written to addresses that the initial list does not name, so the
    // final list is cleared as well.
    for (auto &w : t.final.words)
        m68k_write_memory_16(w.first, 0);
    return ok;
}

// Reads a whole test file, plain or gzip-compressed (zlib reads both).
bool load_file(const std::filesystem::path &path, std::vector<uint8_t> &buf)
{
    buf.clear();
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "m68k-sst: %s: cannot open\n", path.c_str());
        return false;
    }
    uint8_t chunk[1 << 16];
    int n;
    while ((n = gzread(in, chunk, sizeof chunk)) > 0)
        buf.insert(buf.end(), chunk, chunk + n);
    // gzread gives 0 at the end of the data and a negative number on error; both end the loop, and
    // n tells them apart.
    bool ok = n == 0;
    if (!ok)
        std::fprintf(stderr, "m68k-sst: %s: read error (damaged compressed file?)\n", path.c_str());
    gzclose(in);
    return ok;
}

// The test file's name without .json.bin, .bin or their .gz: the public set's files are
// NAME.json.bin, the set beside the project's NAME.bin.
std::string test_name(const std::filesystem::path &p)
{
    std::string n = p.filename().string();
    // The longer endings come first: were .bin tried before .json.bin, ADD.json.bin would yield
    // ADD.json. A name that is nothing but an ending does not match, and the empty result tells
    // test_files to pass the file over.
    for (const char *ext : {".json.bin.gz", ".json.bin", ".bin.gz", ".bin"}) {
        size_t l = std::strlen(ext);
        if (n.size() > l && n.compare(n.size() - l, l, ext) == 0)
            return n.substr(0, n.size() - l);
    }
    return {};
}

// Writes the first `keep` tests of a file as OUT/NAME.bin.gz, same format with the count cut.
bool write_subset(const std::filesystem::path &path, const std::filesystem::path &out_dir, uint32_t keep)
{
    std::vector<uint8_t> buf;
    if (!load_file(path, buf))
        return false;
    reader r{buf};
    if (r.u32() != 0x1A3F5D71) {
        std::fprintf(stderr, "m68k-sst: %s: not a single-step test file (bad magic)\n", path.c_str());
        return false;
    }
    uint32_t count = r.u32();
    if (keep > count)
        keep = count;
    // The tests are parsed only to find where the last kept one ends; r.pos then marks the end of
    // the bytes to copy.
    sst_test t;
    for (uint32_t i = 0; i < keep; ++i) {
        if (!read_test(r, t)) {
            std::fprintf(stderr, "m68k-sst: %s: test %u is malformed\n", path.c_str(), i);
            return false;
        }
    }
    std::vector<uint8_t> head(8);
    const uint32_t words[2] = {0x1A3F5D71, keep};
    // Stores both words low byte first, as reader::u32 expects. A keep of 300 (0x12C) becomes 2C
    // 01 00 00 in bytes 4 to 7.
    for (int i = 0; i < 8; ++i)
        head[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
    std::filesystem::path out = out_dir / (test_name(path) + ".bin.gz");
    gzFile f = gzopen(out.c_str(), "wb9");
    // Everything after the 8-byte header is copied unchanged from the loaded data.
    bool ok =
        f && gzwrite(f, head.data(), 8) == 8 && gzwrite(f, buf.data() + 8, unsigned(r.pos - 8)) == int(r.pos - 8);
    // Closing flushes what zlib still buffers, so a write failure may first show up here.
    if (f && gzclose(f) != Z_OK)
        ok = false;
    if (!ok)
        std::fprintf(stderr, "m68k-sst: %s: cannot write\n", out.c_str());
    return ok;
}

// False means the file could not be read or parsed to its end; the tests run before the bad one
// stay counted in file.
bool run_file(const std::filesystem::path &path, tally &file, int verbose, int max_reports)
{
    std::vector<uint8_t> buf;
    if (!load_file(path, buf))
        return false;
    reader r{buf};
    if (r.u32() != 0x1A3F5D71) {
        std::fprintf(stderr, "m68k-sst: %s: not a single-step test file (bad magic)\n", path.c_str());
        return false;
    }
    uint32_t count = r.u32();
    sst_test t;
    int reports = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!read_test(r, t)) {
            std::fprintf(stderr, "m68k-sst: %s: test %u is malformed\n", path.c_str(), i);
            return false;
        }
        ++file.run;
        bool cyc = false;
        // Once max_reports tests of this file have been reported, the rest run silently but are
        // still counted.
        int v = reports < max_reports ? verbose : 0;
        bool ok = run_test(t, cyc, v);
        if ((!ok && verbose) || (!cyc && verbose > 1))
            ++reports;
        file.state_ok += ok;
        file.cycles_ok += cyc;
    }
    return true;
}

void usage(FILE *out)
{
    std::fprintf(out,
                 "usage: m68k-sst [options] [DIR]\n"
                 "Runs every *.json.bin, *.bin (or .gz) single-step test file in DIR on the 68000 core.\n"
                 "Without DIR: the first of $VANTOR_SST_DIR, %s and %s holding test files\n"
                 "(tools/fetch-single-step-tests.sh fetches the public set into the first).\n"
                 "  -v            list state mismatches (-v -v: cycle mismatches too; -v -v -v: registers)\n"
                 "  --only NAME   run only the file NAME.bin (or NAME.bin.gz)\n"
                 "  --min-state PCT   fail unless every file passes at least PCT%% of state checks\n"
                 "  --min-cycles PCT  fail unless at least PCT%% of all cycle checks pass\n"
                 "  --skip-missing    exit with 77 (skipped) if there are no test files\n"
                 "  --write-subset N OUT  write the first N tests of each file to OUT/NAME.bin.gz\n"
                 "                        instead of running them\n",
                 VANTOR_SST_DATA_DIR, VANTOR_SST_FULL_DIR);
}

// The test files of a directory, sorted; empty when it has none (or does not exist).
std::vector<std::filesystem::path> test_files(const std::string &dir, const std::string &only)
{
    std::vector<std::filesystem::path> files;
    // With an error code, a directory that cannot be opened gives an empty range instead of an
    // exception.
    std::error_code ec;
    for (auto &e : std::filesystem::directory_iterator(dir, ec))
        if (std::string n = test_name(e.path()); !n.empty() && (only.empty() || n == only))
            files.push_back(e.path());
    // Directory order is unspecified; sorting keeps the output the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// Exit status is 0 for success, 1 for failed checks or unusable files, 2 for a bad command line,
// and 77 when --skip-missing finds nothing to run.
int main(int argc, char **argv)
{
    int verbose = 0;
    std::string only, dir;
    // Negative means no threshold was asked for.
    double min_state = -1, min_cycles = -1;
    bool skip_missing = false;
    long subset = -1;
    std::string subset_dir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not see it again as an
        // option or directory.
        auto value = [&](const char *opt) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "m68k-sst: %s needs a value\n", opt);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        } else if (a == "-v")
            ++verbose;
        else if (a == "--only")
            only = value("--only");
        else if (a == "--min-state")
            min_state = std::atof(value("--min-state"));
        else if (a == "--min-cycles")
            min_cycles = std::atof(value("--min-cycles"));
        else if (a == "--skip-missing")
            skip_missing = true;
        else if (a == "--write-subset") {
            subset = std::atol(value("--write-subset"));
            subset_dir = value("--write-subset");
            // atol gives 0 for text that is not a number, so that is refused here too. Later code
            // can then take any count above 0 as the request to write subsets.
            if (subset <= 0) {
                std::fprintf(stderr, "m68k-sst: --write-subset needs a test count above 0\n");
                return 2;
            }
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "m68k-sst: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        } else if (dir.empty())
            dir = a;
        else {
            std::fprintf(stderr, "m68k-sst: only one directory expected, got %s too\n", a.c_str());
            return 2;
        }
    }
    std::error_code ec;
    // The directory given, else the first place that holds test files.
    std::vector<std::string> places;
    if (!dir.empty())
        places = {dir};
    else {
        if (const char *env = std::getenv("VANTOR_SST_DIR"); env && *env)
            places.push_back(env);
        places.push_back(VANTOR_SST_DATA_DIR);
        places.push_back(VANTOR_SST_FULL_DIR);
    }
    std::vector<std::filesystem::path> files;
    for (const std::string &place : places) {
        files = test_files(place, only);
        // The search honours --only, so a place that has test files but not the named one is
        // passed over for the next.
        if (!files.empty()) {
            dir = place;
            break;
        }
    }
    if (files.empty()) {
        std::string where;
        for (const std::string &place : places)
            where += (where.empty() ? "" : ", ") + place;
        std::fprintf(stderr,
                     "m68k-sst: no %s single-step test files in %s; tools/fetch-single-step-tests.sh "
                     "downloads the public set into tests/cpu/data%s\n",
                     only.empty() ? "*.json.bin or *.bin" : (only + ".json.bin or " + only + ".bin").c_str(),
                     where.c_str(), skip_missing ? " (skipping the single-step suite)" : "");
        return skip_missing ? 77 : 1;
    }
    std::fprintf(stderr, "m68k-sst: tests from %s\n", dir.c_str());

    if (subset > 0) {
        // The error code keeps this from throwing; if the directory is not there afterwards,
        // write_subset reports that it cannot write.
        std::filesystem::create_directories(subset_dir, ec);
        for (auto &p : files)
            if (!write_subset(p, subset_dir, uint32_t(subset)))
                return 1;
        return 0;
    }

    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68000);
    tally total;
    bool all_files_ok = true, readable = true;
    for (auto &p : files) {
        tally file;
        // An unreadable file fails the run at the end but does not stop the remaining files, and
        // its partial counts still enter the totals.
        if (!run_file(p, file, verbose, 20))
            readable = false;
        std::printf("%s: %llu run, %llu state ok, %llu cycles ok, %llu skipped\n", test_name(p).c_str(),
                    (unsigned long long)file.run, (unsigned long long)file.state_ok,
                    (unsigned long long)file.cycles_ok, (unsigned long long)file.skipped);
        // Judged file by file, so one weak file cannot hide behind strong ones: with a minimum of
        // 99.9, 995 of 1000 is 99.5 and fails. The test on file.run avoids dividing by zero for an
        // empty file.
        if (min_state >= 0 && file.run && 100.0 * double(file.state_ok) / double(file.run) < min_state)
            all_files_ok = false;
        total.run += file.run;
        total.state_ok += file.state_ok;
        total.cycles_ok += file.cycles_ok;
        total.skipped += file.skipped;
    }
    std::printf("state: %llu/%llu, cycles: %llu/%llu, skipped: %llu\n", (unsigned long long)total.state_ok,
                (unsigned long long)total.run, (unsigned long long)total.cycles_ok, (unsigned long long)total.run,
                (unsigned long long)total.skipped);
    // Without thresholds, mismatches are only reported; the run then fails solely for files that
    // could not be read.
    bool ok = readable;
    if (!all_files_ok) {
        std::printf("FAILED: some file passes fewer than %g%% of its state checks\n", min_state);
        ok = false;
    }
    // Unlike the state threshold, this one is applied to the sum over all files: 90 of 100 in one
    // and 1000 of 1000 in another make 99.09%, which meets a minimum of 99.
    if (min_cycles >= 0 && total.run && 100.0 * double(total.cycles_ok) / double(total.run) < min_cycles) {
        std::printf("FAILED: %.3f%% of cycle checks pass, fewer than %g%%\n",
                    100.0 * double(total.cycles_ok) / double(total.run), min_cycles);
        ok = false;
    }
    return ok ? 0 : 1;
}
