#pragma once
// MkData's `wave` command: a wave asset (`WavAsset` data): its 56-byte big-endian header and an
// audio kit bank, made from sub-sound lines in the `soundbank` form or from a ready bank file.
// README.md in this folder gives the form.
#include <cstdint>
#include <string>

namespace MkData
{
/// A header field's value: 0 to 0xFFFFFFFF, decimal or 0x hex; `where` prefixes the error.
uint32_t HeaderNumber(const std::string& text, const std::string& where);
/// A ready bank file named by a `bank` line, relative to `folder` unless absolute.
std::string ReadBankFile(const std::string& value, const std::string& folder, const std::string& where);
/// The bank from either the `sound` lines (when any) or the ready bank file, never both.
std::string BankFromSources(bool anySound, const std::string& soundLines, const std::string& bankFile,
                            const std::string& fileName, const std::string& folder);
/// Writes `value` big-endian into `out` at `at` (which must have room).
void PutBE32(std::string* out, size_t at, uint32_t value);

/// `folder` is where bank and WAV file names are looked for.
std::string MakeWaveAsset(const std::string& text, const std::string& fileName, const std::string& folder);
} // namespace MkData
