/* The Amiga's chip registers as the hardware manual names them: the custom chips'
   registers as byte offsets from CUSTOM, the CIAs' as their full addresses. Plain
   defines, so that the host (C++), the demo guest's C and its assembly share them. */
#ifndef CHIP_REGISTERS_H
#define CHIP_REGISTERS_H

#define CUSTOM 0xDFF000
#define CUSTOM_END 0xDFFFFF /* the last byte of the custom chips' page */

#define DMACONR 0x002
#define VPOSR 0x004
#define VHPOSR 0x006
#define JOY0DAT 0x00A
#define JOY1DAT 0x00C
#define DSKBYTR 0x01A
#define INTENAR 0x01C
#define INTREQR 0x01E
#define DSKPTH 0x020
#define DSKPTL 0x022
#define DSKLEN 0x024
#define DSKDAT 0x026
#define DSKSYNC 0x07E
#define COP1LCH 0x080
#define COP1LCL 0x082
#define COP2LCH 0x084
#define COP2LCL 0x086
#define COPJMP1 0x088
#define COPJMP2 0x08A
#define DIWSTRT 0x08E
#define DIWSTOP 0x090
#define DDFSTRT 0x092
#define DDFSTOP 0x094
#define DMACON 0x096
#define INTENA 0x09A
#define INTREQ 0x09C
#define ADKCON 0x09E

/* Audio channel n's registers are AUD0's plus n * AUD_STRIDE. */
#define AUD0LCH 0x0A0
#define AUD0LCL 0x0A2
#define AUD0LEN 0x0A4
#define AUD0PER 0x0A6
#define AUD0VOL 0x0A8
#define AUD0DAT 0x0AA
#define AUD1LCH 0x0B0
#define AUD2LCH 0x0C0
#define AUD3LCH 0x0D0
#define AUD3VOL 0x0D8
#define AUD3DAT 0x0DA
#define AUD_STRIDE 0x010
#define AUD_END 0x0DF /* the last byte of AUD3's registers */

/* Bitplane n's pointer (n = 1..8) is BPL1PTH plus (n - 1) * 4. */
#define BPL1PTH 0x0E0
#define BPL1PTL 0x0E2
#define BPL8PTL 0x0FE
#define BPLCON0 0x100
#define BPLCON1 0x102
#define BPLCON2 0x104
#define BPL1MOD 0x108
#define BPL2MOD 0x10A

/* Colour n (n = 0..31) is COLOR00 plus n * 2. */
#define COLOR00 0x180
#define COLOR01 0x182
#define COLOR15 0x19E
#define COLOR31 0x1BE

/* CIA-A answers on the odd bytes, CIA-B on the even ones, one register per 0x100. */
#define CIAA_PRA 0xBFE001
#define CIAA_PRB 0xBFE101
#define CIAA_SDR 0xBFEC01
#define CIAA_ICR 0xBFED01
#define CIAA_CRA 0xBFEE01
#define CIAA_CRB 0xBFEF01
#define CIAB_PRA 0xBFD000
#define CIAB_PRB 0xBFD100

#ifdef __cplusplus
#include <cstdint>
/* The host's bus hands every access over as words at even addresses: a CIA register's
   word is the one holding its byte. */
constexpr uint32_t cia_word(uint32_t address) { return address & ~1u; }
/* A custom register's full address. */
constexpr uint32_t chip_address(uint32_t offset) { return CUSTOM + offset; }
#endif

#endif
