#include "Tools/Engine/Wii/WiiNandOutputStream.h"

#include "Platform/Console/NAND.h"
#include "Tools/Engine/Data/SaveManager.h"
#include "Tools/Engine/Data/StreamSeek.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Status.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
const u8 kFilePermissions =
    NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE | NAND_PERM_GROUP_READ | NAND_PERM_GROUP_WRITE | NAND_PERM_OTHER_READ;
}

WiiNandOutputStream::WiiNandOutputStream(char* pBuffer, unsigned long bufferSize)
    : m_pBuffer(pBuffer), m_LastNumBytesWritten(0), m_BufferSize(bufferSize), m_BufferOffset(0), m_ErrorCode(0),
      m_Opened(false), m_WriteFailed(false)
{
    m_FilePath[0] = 0;
}

WiiNandOutputStream::~WiiNandOutputStream()
{
    if (m_Opened)
        Close();
}

int WiiNandOutputStream::Open(const char* fileName)
{
    VQASSERT(!m_Opened, "Nand is already open for writing");
    if (!m_pBuffer)
    {
        VQASSERT(false, "WiiNandOutputStream - Buffer was not set properly");
        return 0;
    }
    // A name that does not fit is refused: cut, it would name another file.
    m_FilePath[0] = 0;
    if (fileName)
    {
        m_ErrorCode = SaveManager::Instance().BuildFilePath("WiiNandOutputStream::Open", "/tmp", fileName, m_FilePath);
        if (m_ErrorCode != 0)
            return 0;
    }
    VQASSERT(m_BufferSize % 32 == 0, "WiiNandOutputStream::Open()\nm_BufferSize is not a multiple of 32!");
    VQASSERT((reinterpret_cast<uintptr_t>(m_pBuffer) & 31) == 0,
             "WiiNandOutputStream::Open()\nm_pBuffer is not 32-byte aligned!");
    m_BufferOffset = 0;
    m_LastNumBytesWritten = 0;
    m_WriteFailed = false;
    m_Opened = true;
    return 1;
}

int WiiNandOutputStream::Write(const void* pBuffer, int numBytes)
{
    VQASSERT(m_Opened, "Nand is not open for writing");
    if (!m_pBuffer || numBytes < 0)
    {
        m_WriteFailed = true;
        return 0;
    }
    unsigned long end = m_BufferOffset + static_cast<unsigned long>(numBytes);
    if (end > m_BufferSize)
    {
        VQASSERT(false,
                 "WiiNandOutputStream - Data has exceeded the size of the provided buffer!\nRequested Size: %d\n"
                 "Buffer Size: %d",
                 static_cast<int>(end), static_cast<int>(m_BufferSize));
        m_WriteFailed = true;
        return 0;
    }
    std::memcpy(m_pBuffer + m_BufferOffset, pBuffer, static_cast<size_t>(numBytes));
    m_BufferOffset = end;
    m_LastNumBytesWritten = numBytes;
    return 1;
}

int WiiNandOutputStream::Seek(SeekOrigin origin, int numBytes)
{
    VQASSERT(m_Opened, "Nand is not open for seeking");
    // Within the buffer only; the compressed block of a binary XML save seeks back to its count.
    long long target;
    if (!StreamSeekTarget(origin, 0, static_cast<long long>(m_BufferOffset), static_cast<long long>(m_BufferSize),
                          numBytes, &target))
        return 0;
    if (!m_pBuffer || target < 0 || target > static_cast<long long>(m_BufferSize))
        return 0;
    m_BufferOffset = static_cast<unsigned long>(target);
    return 1;
}

void WiiNandOutputStream::Discard()
{
    m_Opened = false;
    m_ErrorCode = NAND_RESULT_FATAL_ERROR;
}

void WiiNandOutputStream::Close()
{
    VQASSERT(m_Opened, "Nand is not open for closing");
    m_Opened = false;
    m_ErrorCode = NAND_RESULT_OK;
    if (!m_pBuffer || !m_FilePath[0])
        return;
    if (m_WriteFailed)
    {
        // Committing would replace a good file with a partial one.
        StatusPrintf(SU_Engine, SI_Warning, "WiiNandOutputStream::Close - a write failed, %s not committed\n",
                     m_FilePath);
        m_ErrorCode = NAND_RESULT_FATAL_ERROR;
        return;
    }
    StatusPrintf(SU_Engine, SI_Info, "Closing: %s\n", m_FilePath);
    Commit();
}

void WiiNandOutputStream::Commit()
{
    SaveManager& manager = SaveManager::Instance();
    m_ErrorCode = NAND_RESULT_FATAL_ERROR;
    m_ErrorCode = NANDCreate(m_FilePath, kFilePermissions, 0);
    if (m_ErrorCode == NAND_RESULT_EXISTS)
    {
        // Left over from a save whose clean-up failed ("/tmp" holds only this game's unfinished
        // saves): remove it and create the file anew, so that saves of this name do not keep
        // failing without a word.
        if (NANDDelete(m_FilePath) == NAND_RESULT_OK)
            m_ErrorCode = NANDCreate(m_FilePath, kFilePermissions, 0);
    }
    if (manager.ParseNandResult("WiiNandOutputStream::Close - NANDCreate", m_ErrorCode, m_FilePath) != 0)
        return;

    NANDFileInfo file;
    m_ErrorCode = NAND_RESULT_FATAL_ERROR;
    m_ErrorCode = NANDOpen(m_FilePath, &file, NAND_ACCESS_WRITE);
    bool committed = false;
    if (manager.ParseNandResult("WiiNandOutputStream::Close - NANDOpen", m_ErrorCode, m_FilePath) == 0)
    {
        // The whole buffer, however much was written into it: a save file always has its full size.
        // A write cut short means the flash filled up part-way: that is no room, not damage.
        s32 written = NANDWrite(&file, m_pBuffer, static_cast<u32>(m_BufferSize));
        m_ErrorCode = written < 0 ? written
                                  : (static_cast<unsigned long>(written) == m_BufferSize ? NAND_RESULT_OK
                                                                                         : NAND_RESULT_MAXBLOCKS);
        bool wrote = manager.ParseNandResult("WiiNandOutputStream::Close - NANDWrite", m_ErrorCode, m_FilePath) == 0;
        s32 closed = NANDClose(&file);
        if (wrote)
        {
            m_ErrorCode = closed;
            if (manager.ParseNandResult("WiiNandOutputStream::Close - NANDClose", m_ErrorCode, m_FilePath) == 0)
            {
                char homeDir[NAND_MAX_PATH];
                m_ErrorCode = NANDGetHomeDir(homeDir);
                if (manager.ParseNandResult("WiiNandOutputStream::Close - NANDGetHomeDir", m_ErrorCode, m_FilePath) ==
                    0)
                {
                    m_ErrorCode = NANDMove(m_FilePath, homeDir);
                    committed =
                        manager.ParseNandResult("WiiNandOutputStream::Close - NANDMove", m_ErrorCode, m_FilePath) == 0;
                }
            }
        }
    }
    // A half-made file under "/tmp" would make the next save's create fail until the next start.
    if (!committed)
        NANDDelete(m_FilePath);
}
