/*
 * Open copies a whole NAND file into the caller's buffer and closes the file before it returns;
 * after that Read, Skip and Seek only move an offset through memory. Each NAND step of Open must
 * pass SaveManager::ParseNandResult before the next one starts, and m_ErrorCode keeps the result
 * of the step that stopped it. The limits are those of the buffer, not of the file, so after a
 * shorter file the bytes behind its end can still be read and are whatever the buffer held before.
 */
#include "Tools/Engine/Wii/WiiNandInputStream.h"

#include "Platform/Console/NAND.h"
#include "Tools/Engine/Data/SaveManager.h"
#include "Tools/Engine/Data/StreamSeek.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Status.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

WiiNandInputStream::WiiNandInputStream(char* pBuffer, unsigned long bufferSize)
    : m_pBuffer(pBuffer), m_LastNumBytesRead(0), m_BufferSize(bufferSize), m_BufferOffset(0), m_ErrorCode(0)
{
    m_FilePath[0] = 0;
}

int WiiNandInputStream::Open(const char* fileName)
{
    m_ErrorCode = NAND_RESULT_OK;
    if (!m_pBuffer)
    {
        VQASSERT(false, "WiiNandInputStream - Buffer was not set properly");
        return 0;
    }
    // NANDRead fills this memory directly, hence the 32-byte rules for both length and address. A
    // size of 100 leaves 100 % 32 = 4 and trips the first assert; the mask 31 tests the low five
    // bits of the address.
    VQASSERT(m_BufferSize % 32 == 0, "WiiNandInputStream::Open()\nm_BufferSize is not a multiple of 32!");
    VQASSERT((reinterpret_cast<uintptr_t>(m_pBuffer) & 31) == 0,
             "WiiNandInputStream::Open()\nm_pBuffer is not 32-byte aligned!");
    m_BufferOffset = 0;
    m_LastNumBytesRead = 0;
    if (!fileName)
        return 1;

    SaveManager& manager = SaveManager::Instance();
    char homeDir[NAND_MAX_PATH];
    m_ErrorCode = NANDGetHomeDir(homeDir);
    if (manager.ParseNandResult("WiiNandInputStream::Open - NANDGetHomeDir", m_ErrorCode, nullptr) != 0)
        return 0;
    m_ErrorCode = manager.BuildFilePath("WiiNandInputStream::Open", homeDir, fileName, m_FilePath);
    if (m_ErrorCode != 0)
        return 0;
    StatusPrintf(SU_Engine, SI_Info, "Opening: %s\n", m_FilePath);

    NANDFileInfo file;
    m_ErrorCode = NANDOpen(m_FilePath, &file, NAND_ACCESS_READ);
    if (manager.ParseNandResult("WiiNandInputStream::Open - NANDOpen", m_ErrorCode, fileName) != 0)
        return 0;

    u32 length = 0;
    m_ErrorCode = NANDGetLength(&file, &length);
    if (manager.ParseNandResult("WiiNandInputStream::Open - NANDGetLength", m_ErrorCode, fileName) != 0)
    {
        NANDClose(&file);
        return 0;
    }
    // Refused without a pop-up: the save manager verifies the size first and reports it there.
    if (length > m_BufferSize)
    {
        // No NAND call has failed here, so the code is set by hand; otherwise GetErrorCode would
        // still report the successful length query.
        m_ErrorCode = NAND_RESULT_AUTHENTICATION;
        NANDClose(&file);
        return 0;
    }

    s32 read = NANDRead(&file, m_pBuffer, length);
    // A negative count is NAND's own error and is kept; a short count is treated as damage. For a
    // length of 100, a result of 60 becomes NAND_RESULT_AUTHENTICATION and 100 becomes
    // NAND_RESULT_OK.
    m_ErrorCode = read < 0 ? read : (static_cast<u32>(read) == length ? NAND_RESULT_OK : NAND_RESULT_AUTHENTICATION);
    if (manager.ParseNandResult("WiiNandInputStream::Open - NANDRead", m_ErrorCode, fileName) != 0)
    {
        NANDClose(&file);
        return 0;
    }

    // A failed close fails the whole Open, even though the data is already in the buffer.
    m_ErrorCode = NANDClose(&file);
    if (manager.ParseNandResult("WiiNandInputStream::Open - NANDClose", m_ErrorCode, fileName) != 0)
        return 0;
    return 1;
}

bool WiiNandInputStream::IsInBounds(int numBytes)
{
    // Ending exactly at the buffer's end is allowed: with offset 96 and size 128, 32 bytes pass
    // and 33 are refused.
    unsigned long end = m_BufferOffset + static_cast<unsigned long>(numBytes < 0 ? 0 : numBytes);
    if (end > m_BufferSize)
    {
        VQASSERT(false,
                 "WiiNandInputStream - Data has exceeded the size of the provided buffer!\nRequested Size: %d\n"
                 "Buffer Size: %d",
                 static_cast<int>(end), static_cast<int>(m_BufferSize));
        return false;
    }
    return true;
}

int WiiNandInputStream::Read(void* pBuffer, int numBytes)
{
    if (!m_pBuffer || numBytes < 0)
        return 0;
    if (!IsInBounds(numBytes))
        return 0;
    // All or nothing: a request that does not fit copies no part of itself and leaves the offset
    // and the last count alone.
    std::memcpy(pBuffer, m_pBuffer + m_BufferOffset, static_cast<size_t>(numBytes));
    m_BufferOffset += static_cast<unsigned long>(numBytes);
    m_LastNumBytesRead = numBytes;
    return numBytes;
}

int WiiNandInputStream::Skip(int numBytes)
{
    if (!m_pBuffer || numBytes < 0)
        return 0;
    if (!IsInBounds(numBytes))
        return 0;
    m_BufferOffset += static_cast<unsigned long>(numBytes);
    return 1;
}

int WiiNandInputStream::Seek(SeekOrigin origin, int numBytes)
{
    // Within the buffer only; the compressed block of a binary XML save seeks back to its count.
    long long target;
    if (!StreamSeekTarget(origin, 0, static_cast<long long>(m_BufferOffset), static_cast<long long>(m_BufferSize),
                          numBytes, &target))
        return 0;
    if (!m_pBuffer || target < 0 || target > static_cast<long long>(m_BufferSize))
        return 0;
    // The target may equal the buffer size; from there only zero-byte requests succeed. It was
    // checked as a signed 64-bit value, so a negative one was caught before this unsigned cast.
    m_BufferOffset = static_cast<unsigned long>(target);
    return 1;
}
