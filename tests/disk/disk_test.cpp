// The disk controller: head stepping, drive status and the transfers it starts.
#include "libdisk/disk.h"
#include "chip_registers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Port B words: /STEP is bit 8, /DIR bit 9, /SIDE bit 10; the rest stays high.
const uint16_t IDLE = 0xFFFF;
// Works out to 0xFCFF, with /STEP and /DIR both low. A falling /STEP while /DIR is low moves the
// head inward, to the next higher track.
const uint16_t STEP_IN = 0xFFFF & ~(1 << 8) & ~(1 << 9);
// Works out to 0xFDFF. /DIR stays low while /STEP goes back high, which arms the next falling edge
// without reversing direction.
const uint16_t IDLE_IN = 0xFFFF & ~(1 << 9);
const uint16_t STEP_OUT = 0xFFFF & ~(1 << 8);

// Arguments of one handler call, plus a flag telling which of the two handlers received it.
struct transfer {
    bool write;
    int track, side;
    uint32_t data;
    uint16_t length;
};
// Kept at namespace scope because the handlers are plain functions with no context argument; tests
// clear it before they count.
std::vector<transfer> transfers;

void record_read(int track, int side, uint32_t data, uint16_t length)
{
    transfers.push_back({false, track, side, data, length});
}
void record_write(int track, int side, uint32_t data, uint16_t length)
{
    transfers.push_back({true, track, side, data, length});
}

class Disk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Dropping any earlier drive state first lets each test begin at track 0 with DMA off,
        // whatever ran before it.
        exit_disk();
        transfers.clear();
        disk_init(record_read, record_write);
    }
    void TearDown() override { exit_disk(); }

    static void step_in(int times)
    {
        for (int i = 0; i < times; i++) {
            emulate_disk_write(cia_word(CIAB_PRB), STEP_IN);
            emulate_disk_write(cia_word(CIAB_PRB), IDLE_IN);
        }
    }
    static void step_out(int times)
    {
        for (int i = 0; i < times; i++) {
            emulate_disk_write(cia_word(CIAB_PRB), STEP_OUT);
            emulate_disk_write(cia_word(CIAB_PRB), IDLE);
        }
    }
    // The head's track as the next transfer reports it.
    static int track_now()
    {
        // Earlier records are discarded here, so check them before calling this. DSKLEN 0x8001
        // asks for a one-word read, the INTREQR poll performs it, and writing 0 stops later polls
        // from starting another.
        transfers.clear();
        emulate_disk_write(chip_address(DSKLEN), 0x8001);
        emulate_disk_read(chip_address(INTREQR));
        emulate_disk_write(chip_address(DSKLEN), 0x0000);
        EXPECT_EQ(transfers.size(), 1u);
        return transfers.empty() ? -1 : transfers[0].track;
    }
};

TEST_F(Disk, StartsAtTrackZeroReadyAndIdle)
{
    // 0xFFCF has bits 4 and 5 low. Bit 4 is the track-zero line: after stepping inward the same
    // read gives 0xFFDF, with only bit 5 low.
    EXPECT_EQ(emulate_disk_read(cia_word(CIAA_PRA)), 0xFFCF);
    EXPECT_EQ(emulate_disk_read(cia_word(CIAB_PRB)), 0xFFFF);
    EXPECT_EQ(emulate_disk_read(chip_address(DSKBYTR)), 0xFFFF);
    EXPECT_EQ(track_now(), 0);
}

TEST_F(Disk, FiveStepsInwardReachTrackFive)
{
    step_in(5);
    EXPECT_EQ(emulate_disk_read(cia_word(CIAA_PRA)), 0xFFDF);
    EXPECT_EQ(track_now(), 5);
    step_out(5);
    EXPECT_EQ(emulate_disk_read(cia_word(CIAA_PRA)), 0xFFCF);
}

TEST_F(Disk, HeadStopsAtBothEnds)
{
    step_out(3);
    EXPECT_EQ(track_now(), 0);
    EXPECT_EQ(emulate_disk_read(cia_word(CIAA_PRA)), 0xFFCF);
    // From track 0, 84 steps end exactly on the last track. The four further steps must not be
    // counted, or the single step out would not give 83.
    step_in(84);
    EXPECT_EQ(track_now(), 84);
    step_in(4);
    EXPECT_EQ(track_now(), 84);
    step_out(1);
    EXPECT_EQ(track_now(), 83);
}

TEST_F(Disk, StepsOnlyOnFallingEdge)
{
    emulate_disk_write(cia_word(CIAB_PRB), STEP_IN);
    emulate_disk_write(cia_word(CIAB_PRB), STEP_IN); // still low: no edge
    EXPECT_EQ(track_now(), 1);
    emulate_disk_write(cia_word(CIAB_PRB), IDLE_IN); // rising edge: no step either
    EXPECT_EQ(track_now(), 1);
    EXPECT_EQ(emulate_disk_read(cia_word(CIAB_PRB)), IDLE_IN);
}

TEST_F(Disk, DsklenStartsReadOrWriteOfItsLength)
{
    // Bit 15 turns DMA on and bit 14 selects writing. The low bits count words: 0x1820 is 6176
    // words, so the handler gets 12352 bytes.
    struct {
        uint16_t dsklen;
        bool write;
    } cases[] = {{0x8000 + 0x1820, false}, {0xC000 + 0x1820, true}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.dsklen);
        transfers.clear();
        emulate_disk_write(chip_address(DSKPTH), 0x0004);
        emulate_disk_write(chip_address(DSKPTL), 0x2468);
        emulate_disk_write(chip_address(DSKLEN), c.dsklen);
        EXPECT_EQ(emulate_disk_read(chip_address(INTREQR)), 0xFFFF);
        ASSERT_EQ(transfers.size(), 1u);
        EXPECT_EQ(transfers[0].write, c.write);
        EXPECT_EQ(transfers[0].length, 12352);
        EXPECT_EQ(transfers[0].data, 0x42468u);
        EXPECT_EQ(transfers[0].side, 1);
        EXPECT_EQ(transfers[0].track, 0);
    }
}

TEST_F(Disk, EveryPollRepeatsTheTransferUntilDmaIsOff)
{
    // DSKLEN keeps its value after a transfer, so two polls give two transfers. 0x4000 + 0x1820
    // clears bit 15 while leaving the write bit and length set, which must not be enough to start
    // one.
    emulate_disk_write(chip_address(DSKLEN), 0x8000 + 0x1820);
    emulate_disk_read(chip_address(INTREQR));
    emulate_disk_read(chip_address(INTREQR));
    EXPECT_EQ(transfers.size(), 2u);
    emulate_disk_write(chip_address(DSKLEN), 0x4000 + 0x1820);
    EXPECT_EQ(emulate_disk_read(chip_address(INTREQR)), 0xFFFF);
    EXPECT_EQ(emulate_disk_read(chip_address(DSKBYTR)), 0xFFFF);
    EXPECT_EQ(transfers.size(), 2u);
}

TEST_F(Disk, NoDmaBitNoTransfer)
{
    emulate_disk_write(chip_address(DSKLEN), 0x1820);
    EXPECT_EQ(emulate_disk_read(chip_address(INTREQR)), 0xFFFF);
    EXPECT_TRUE(transfers.empty());
}

TEST_F(Disk, SideLineIsPassedRaw)
{
    // Only bit 10 goes low. The handler gets that bit's level as the side number, so low is 0 and
    // the idle level is 1.
    emulate_disk_write(cia_word(CIAB_PRB), 0xFFFF & ~(1 << 10));
    EXPECT_EQ(track_now(), 0) << "changing /SIDE alone must not step";
    transfers.clear();
    emulate_disk_write(chip_address(DSKLEN), 0x8000 + 0x100);
    emulate_disk_read(chip_address(INTREQR));
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].side, 0);
    EXPECT_EQ(transfers[0].length, 0x200);
}

TEST_F(Disk, PointerHalvesAreIndependent)
{
    // The second low-half write replaces 0xBEEF and leaves the high half alone: 0x0007 and 0x1234
    // join to 0x71234.
    emulate_disk_write(chip_address(DSKPTL), 0xBEEF);
    emulate_disk_write(chip_address(DSKPTH), 0x0007);
    emulate_disk_write(chip_address(DSKPTL), 0x1234);
    emulate_disk_write(chip_address(DSKLEN), 0x8001);
    emulate_disk_read(chip_address(INTREQR));
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].data, 0x71234u);
}

TEST_F(Disk, WithoutHandlersAPollIsHarmless)
{
    // Handlers set by SetUp are gone after this, yet the write request and poll below must still
    // return 0xFFFF.
    exit_disk();
    emulate_disk_write(chip_address(DSKLEN), 0xC001);
    EXPECT_EQ(emulate_disk_read(chip_address(INTREQR)), 0xFFFF);
}

} // namespace
