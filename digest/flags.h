/*
 * Single-bit masks that combine with OR into one word; a configured trigger text found in the
 * statement can add further bits to it during a call.
 */
#pragma once

#include <cstdint>

namespace ov::digest {

// Bits of the digest flag word passed with every SQL digest call. Bits not
// listed here (0x1, and 0x2000000 and above) are ignored by the engine.
inline constexpr uint32_t FlagDialectMySQL = 0x2;
inline constexpr uint32_t FlagDialectPgSQL = 0x4;
inline constexpr uint32_t FlagDialectMSSQL = 0x8;
inline constexpr uint32_t FlagAnsiQuotes = 0x10;
inline constexpr uint32_t FlagStripSelectColumns = 0x20;
inline constexpr uint32_t FlagStripSelectColumnsOnTruncate = 0x40;
inline constexpr uint32_t FlagStripUpdateColumns = 0x80;
inline constexpr uint32_t FlagStripUpdateColumnsOnTruncate = 0x100;
inline constexpr uint32_t FlagStripInsertColumns = 0x200;
inline constexpr uint32_t FlagDigestTagNames = 0x400;
inline constexpr uint32_t FlagDigestTagValues = 0x800;
inline constexpr uint32_t FlagCollectComments = 0x1000;
inline constexpr uint32_t FlagNullAsLiteral = 0x2000;
inline constexpr uint32_t FlagDropDollarBeforeNumber = 0x4000;
inline constexpr uint32_t FlagRawTags = 0x8000;
inline constexpr uint32_t FlagKeepHexInObjectNames = 0x10000;
// Makes applyLengthLimit set every limit to the full text length: with a maximum of 100, a
// 1000-byte text is scanned whole instead of to 100 with 163 bytes buffered.
inline constexpr uint32_t FlagNoLengthLimit = 0x20000;
// Acts at a ';' in a non-nested call: a nested call digests the rest, and a non-empty result
// becomes ";...", cut at scanLimit, so "select a ; select b" gives "select a;...".
inline constexpr uint32_t FlagTruncateMultiStatements = 0x40000;
inline constexpr uint32_t FlagStripQualifiers = 0x80000;
inline constexpr uint32_t FlagCollapseSelectTables = 0x100000;
inline constexpr uint32_t FlagCollapseSelectTablesOnTruncate = 0x200000;
inline constexpr uint32_t FlagCollapseWhereConditions = 0x400000;
inline constexpr uint32_t FlagCollapseWhereConditionsOnTruncate = 0x800000;
inline constexpr uint32_t FlagStripCase = 0x1000000;

}  // namespace ov::digest
