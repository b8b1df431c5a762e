// The regression inputs of the fuzz corpora (files "regress-*") as plain cases that run
// in every build: a save state whose RAM section is random runs on for three loop
// passes within an instruction budget, and a guest that double-faults halts its core,
// which ends the run instead of going on.
#include "libcpu/execute.h"
#include "libcpu/m68k.h"
#include "savestate/machine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> corpus_file(const std::string &name)
{
    std::ifstream in(std::string(VANTOR_FUZZ_CORPUS) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(FuzzRegressions, AStateWithRandomRamRunsThreePassesWithinItsBudget)
{
    std::vector<uint8_t> state = corpus_file("savestate/regress-random-ram");
    ASSERT_GT(state.size(), 0x80000u);
    machine::boot();
    for (int k = 0; k < 30; k++)
        machine::pass();
    ASSERT_EQ(savestate_apply(state.data(), state.size(), "regress-random-ram"), SAVESTATE_OK);
    // As the fuzz target runs it: three passes of at most a million instructions in all.
    // Without the bound a guest that reaches no frame end ran 10 million a call.
    execute_set_budget(1000000);
    for (int k = 0; k < 3; k++)
        machine::pass();
    uint64_t left = execute_budget();
    execute_set_budget(UINT64_MAX);
    EXPECT_LT(left, 1000000u) << "the passes ran the guest";
    machine::halt();
}

TEST(FuzzRegressions, AGuestThatDoubleFaultsHaltsAndTheRunEnds)
{
    // The fuzz target's input: a 12-byte image repeated over RAM, the reset vectors (SSP
    // 1, PC 8) and MOVE.W D0,$0001.W, whose address error stacks its frame at an odd
    // address and faults again; the last three bytes pick no stops, one run and the
    // interrupt levels.
    std::vector<uint8_t> input = corpus_file("guest/regress-double-fault");
    ASSERT_EQ(input.size(), 15u);
    std::vector<uint8_t> ram(0x80000), stops(0x80000);
    std::vector<uint16_t> chip(4096);
    for (size_t at = 0; at < ram.size(); at++)
        ram[at] = input[at % 12];
    static const cpu_stop none[] = {{0, CPU_STOP_END}};
    capture_reports();
    execute_init((int32_t)ram.size(), ram.data(), stops.data(), chip.data(), nullptr, nullptr, none);
    m68k_pulse_reset();
    int event = -1;
    execute_cpu(0, &event);
    EXPECT_TRUE(m68ki_cpu.halted);
    EXPECT_EQ(execute_stuck(), 0) << "not stuck: halted, which ends the input";
    EXPECT_EQ(event, -1);
    EXPECT_EQ(execute_cpu(0, &event), 0) << "a halted core runs nothing more";
    EXPECT_EQ(execute_cpu(3, nullptr), 0);
    EXPECT_TRUE(reported("The 68000 has halted", 1));
    exit_execute();
    release_reports();
}

} // namespace
