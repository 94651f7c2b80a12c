/*
 * Records graphics calls as a byte stream and plays such a stream back. The GXRecordWriteArg
 * overloads serialise arguments for one shared Recorder, and the Arg specialisations read the same
 * words back in the same order, so both sides must change together. A draw stays pending until the
 * next recorded call or the stop, because GXRecordArrayUse reports what it read from the vertex
 * arrays; those bytes are then inserted in front of it. Playback walks the stream twice, first
 * only checking it and then making the calls.
 */
#include "Platform/Console/GX/GXRecord.h"

#include "Platform/Console/GX/GXState.h"
#include "Platform/Console/HostSettings.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

// Set by GXRecordStart and cleared by GXRecordStop.
bool g_GXRecording = false;
u32 GXRecordScope::s_Depth = 0;

namespace
{
const u8 kMagic[4] = {'V', 'Q', 'G', 'R'};
const u32 kVersion = 1;
// Magic, version and command count, 4 bytes each.
const u32 kHeaderBytes = 12;
// A 2-byte op and a 4-byte payload length, as PutCommand writes them.
const u32 kCommandHeaderBytes = 6;
// Largest blob a replay accepts, 67,108,864 bytes.
const u32 kMaxBlob = 64u << 20;
// VQ_GX_RECORD's recording ends after this many display copies (frames shown).
const u32 kSettingFrames = 10;

// Tracks one vertex array: how far the pending draw read into it, and the bytes the stream last
// carried for it.
struct ArrayTrack
{
    // Offset just past the furthest byte read since the last settled draw; 0 means the array was
    // not read.
    std::atomic<size_t> end{0};
    std::atomic<u32> componentSize{1};
    // Held in host order, before any swap, so it compares directly with live memory.
    std::vector<u8> lastSent;
    bool sent = false;
};

struct Recorder
{
    std::vector<u8> commands;
    u32 count = 0;
    // Start of the last draw's command: the array data it read goes in front of it.
    size_t pendingDraw = 0;
    // While this is false, pendingDraw holds a stale offset and must not be used.
    bool drawPending = false;
    ArrayTrack arrays[GX_VA_MAX_ATTR];
    // VQ_GX_RECORD: the file written once the frames have been shown.
    std::string settingPath;
    // Only looked at while settingPath is not empty.
    u32 framesLeft = 0;
};

Recorder& Rec()
{
    // Every function here shares this object, so only one recording can be under way at a time.
    static Recorder s_Recorder;
    return s_Recorder;
}

void Put32(std::vector<u8>& out, u32 v)
{
    // Most significant byte first on any host: 0x01020304 is stored as 01 02 03 04, which Get32
    // reverses.
    out.push_back((u8)(v >> 24));
    out.push_back((u8)(v >> 16));
    out.push_back((u8)(v >> 8));
    out.push_back((u8)v);
}

u32 Get32(const u8* p)
{
    return ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | p[3];
}

void PutCommand(std::vector<u8>& out, u16 op, const std::vector<u8>& payload)
{
    out.push_back((u8)(op >> 8));
    out.push_back((u8)op);
    // The length lets ReplayAll confine a command's reads to its own payload. A 12-byte payload
    // takes 18 bytes in the stream.
    Put32(out, (u32)payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
}

// Swaps each component between host order and big-endian (the same operation both ways).
void SwapComponents(u8* bytes, size_t size, u32 componentSize)
{
    if (componentSize != 2 && componentSize != 4)
        return;
    // A tail shorter than one component is left alone: 7 bytes of 2-byte components swap three
    // pairs and keep the last byte, so swapping twice still restores the input.
    for (size_t i = 0; i + componentSize <= size; i += componentSize)
    {
        for (u32 k = 0; k < componentSize / 2; ++k)
            std::swap(bytes[i + k], bytes[i + componentSize - 1 - k]);
    }
}

// Puts the array data the last draw read in front of it, skipping arrays whose bytes the replay
// already holds.
void SettleDraw()
{
    // Reads the array bases and strides from the current state, so it must run while that state is
    // still the one the draw used.
    Recorder& r = Rec();
    if (!r.drawPending)
        return;
    r.drawPending = false;
    std::vector<u8> inserted;
    u32 added = 0;
    for (u32 a = 0; a < GX_VA_MAX_ATTR; ++a)
    {
        ArrayTrack& t = r.arrays[a];
        // Taking the extent also resets it, even for an array that is then skipped, so one draw's
        // reads are not charged to the next.
        size_t end = t.end.exchange(0);
        if (!end || !g_GX.arrays[a].base)
            continue;
        std::vector<u8> bytes(g_GX.arrays[a].base, g_GX.arrays[a].base + end);
        // The sizes must match too: after 100 bytes were sent, a draw that reads only the first 40
        // sends the array again.
        if (t.sent && bytes == t.lastSent)
            continue;
        t.lastSent = bytes;
        t.sent = true;
        u32 cs = t.componentSize.load();
        GXRecordWriter w;
        w.U32(a);
        w.U32(g_GX.arrays[a].stride);
        w.U32(cs);
        // Swapped only after lastSent took its copy, which has to stay in host order.
        SwapComponents(bytes.data(), bytes.size(), cs);
        w.Blob(bytes.data(), (u32)bytes.size());
        PutCommand(inserted, GXRecordOp_ArrayData, w.bytes);
        ++added;
    }
    // The insertion moves the draw back: with the draw at offset 300 and 120 bytes of array
    // commands, it now starts at 420. The replay therefore sets the arrays before it draws.
    r.commands.insert(r.commands.begin() + (std::ptrdiff_t)r.pendingDraw, inserted.begin(), inserted.end());
    r.count += added;
}

// The recording VQ_GX_RECORD asked for ends at the first call after its last frame's display
// copy; false when it has just ended.
bool KeepRecording(u16 op)
{
    Recorder& r = Rec();
    if (r.settingPath.empty())
        return true;
    if (r.framesLeft == 0)
    {
        std::string path;
        // Emptying settingPath first makes this branch run once per recording.
        path.swap(r.settingPath);
        std::vector<u8> file = GXRecordStop();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        bool written = f && std::fwrite(file.data(), 1, file.size(), f) == file.size();
        // The file is closed even after a short write, and the result of closing counts because
        // buffered data may fail only then.
        if (f)
            written = std::fclose(f) == 0 && written;
        if (!written)
            std::fprintf(stderr, "GX recording: cannot write %s\n", path.c_str());
        // The call that got here is not recorded, since the stream has already been taken and
        // written.
        return false;
    }
    // The last copy brings the count to 0 but is still appended; the recording ends when the
    // following call arrives.
    if (op == GXRecordOp_GXCopyDisp)
        --r.framesLeft;
    return true;
}

// Appends a command that may read vertex arrays and leaves it pending. Array uses must be reported
// after this, because uses reported earlier would be settled with the draw before it.
void AppendDraw(u16 op, const GXRecordWriter& w)
{
    if (!KeepRecording(op))
        return;
    // Must come before pendingDraw is taken, because settling the previous draw inserts bytes and
    // moves the end of the stream.
    SettleDraw();
    Recorder& r = Rec();
    r.pendingDraw = r.commands.size();
    r.drawPending = true;
    PutCommand(r.commands, op, w.bytes);
    ++r.count;
}

// Used both to write an image and to check its size on replay, so the two sides agree on the
// number of bytes.
u32 TextureBytes(const GXTexObj& t)
{
    u8 levels = 0;
    // One level more than the rounded-up maxLod: 3.5 gives 5 levels and a negative value gives 1.
    // The cap of 11 covers 1024 down to 1, and a NaN from a damaged file also ends up as 11.
    if (t.mipmap)
        levels = (u8)std::min(11.0f, std::ceil(std::max(t.maxLod, 0.0f)) + 1.0f);
    return GXGetTexBufferSize(t.width, t.height, GXEnumWord(t.format), t.mipmap, levels);
}

// Reading, with every length checked; a failed read leaves `ok` false and reads nothing more.
struct Reader
{
    const u8* p;
    const u8* end;
    bool ok = true;
    // Keeps the memory replayed calls point at until the replay ends.
    std::vector<std::unique_ptr<std::vector<u8>>>* keep;

    u32 U32()
    {
        // Once a read has failed, later ones return 0 without moving, so callers may read several
        // fields and test `ok` once.
        if (!ok || end - p < 4)
        {
            ok = false;
            return 0;
        }
        u32 v = Get32(p);
        p += 4;
        return v;
    }
    f32 F32()
    {
        u32 bits = U32();
        f32 v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    std::vector<u8>* Blob()
    {
        u32 size = U32();
        // The length is tested against the bytes left before anything is allocated, so a damaged
        // length cannot ask for a huge buffer.
        if (!ok || size > kMaxBlob || (size_t)(end - p) < size)
        {
            ok = false;
            return nullptr;
        }
        // Each blob has its own heap object, so the returned pointer stays valid when `keep`
        // grows.
        keep->push_back(std::make_unique<std::vector<u8>>(p, p + size));
        p += size;
        return keep->back().get();
    }
};

std::vector<u8>& CopyScratch(size_t size)
{
    // Only grows and is reused by later copies; growing may move it, so a pointer from an earlier
    // call must not be kept.
    static std::vector<u8> s_Scratch;
    if (s_Scratch.size() < size)
        s_Scratch.resize(size);
    return s_Scratch;
}

// Read-back of one argument: Hold keeps what the parameter points at.
template <typename T, typename Enable = void>
struct Arg
{
    static_assert(std::is_integral<T>::value || std::is_enum<T>::value, "no codec for this argument");
    T v;
    bool Read(Reader& r)
    {
        // The cast drops bits the parameter type cannot hold: a u8 read from 0x101 becomes 1.
        v = static_cast<T>(r.U32());
        return r.ok;
    }
    T Get() { return v; }
};

template <>
struct Arg<f32>
{
    f32 v;
    bool Read(Reader& r)
    {
        v = r.F32();
        return r.ok;
    }
    f32 Get() { return v; }
};

// Reads row by row, as the writers do; a 3x4 matrix is 12 floats, 48 bytes in the stream.
template <u32 Rows, u32 Cols>
struct MatrixArg
{
    f32 m[Rows][Cols];
    bool Read(Reader& r)
    {
        for (auto& row : m)
            for (f32& v : row)
                v = r.F32();
        return r.ok;
    }
};

template <>
struct Arg<const f32 (*)[4]> : MatrixArg<3, 4>
{
    const f32 (*Get())[4] { return m; }
};

template <>
struct Arg<const f32 (*)[3]> : MatrixArg<3, 3>
{
    const f32 (*Get())[3] { return m; }
};

// A plain float pointer is taken to be a projection of exactly 7 values, matching its writer.
template <>
struct Arg<const f32*> : MatrixArg<1, 7>
{
    const f32* Get() { return m[0]; }
};

template <>
struct Arg<GXColor>
{
    GXColor v;
    bool Read(Reader& r)
    {
        u32 w = r.U32();
        v = GXColor{(u8)(w >> 24), (u8)(w >> 16), (u8)(w >> 8), (u8)w};
        return r.ok;
    }
    GXColor Get() { return v; }
};

template <>
struct Arg<GXColorS10>
{
    GXColorS10 v;
    bool Read(Reader& r)
    {
        // The writer sign-extends each component to a full word, so -5 arrives as 0xFFFFFFFB and
        // the cast restores it.
        v.r = (s16)r.U32();
        v.g = (s16)r.U32();
        v.b = (s16)r.U32();
        v.a = (s16)r.U32();
        return r.ok;
    }
    GXColorS10 Get() { return v; }
};

// Optional fixed-size byte tables (copy filter).
template <u32 Size>
struct TableArg
{
    std::vector<u8>* bytes = nullptr;
    bool Read(Reader& r)
    {
        if (!r.U32())
            return r.ok;
        bytes = r.Blob();
        // A failed Blob returns null, but it also clears r.ok, so the pointer is not touched then.
        // The size must match exactly because the callee gets no length.
        return r.ok && bytes->size() == Size;
    }
};

template <>
struct Arg<const u8 (*)[2]> : TableArg<24>
{
    const u8 (*Get())[2] { return bytes ? (const u8(*)[2])bytes->data() : nullptr; }
};

template <>
struct Arg<const u8*> : TableArg<7>
{
    const u8* Get() { return bytes ? bytes->data() : nullptr; }
};

template <>
struct Arg<void*>
{
    // Destination addresses are not recorded, so there is nothing to read.
    bool Read(Reader& r) { return r.ok; }
    // Copies land in scratch memory as large as any the state allows.
    void* Get()
    {
        // Evaluated as the call is made, so the sizes reflect the commands already replayed. The
        // checking pass does not get here.
        const GXCopyState& c = GXCopyEncodeGetState();
        size_t tex = GXGetTexBufferSize(c.dstWidth, c.dstHeight, c.dstFormat, 0, 0);
        size_t disp = (size_t)g_GX.dispDstWidth * 2 * 1024;
        return CopyScratch(std::max(tex, disp) + 64).data();
    }
};

// Has no presence word: the writer stores a null light as zeros, so the replayed call always gets
// an object.
template <>
struct Arg<const GXLightObj*>
{
    GXLightObj v;
    bool Read(Reader& r)
    {
        Arg<GXColor> c;
        c.Read(r);
        v.color = c.v;
        for (f32* f : {&v.a0, &v.a1, &v.a2, &v.k0, &v.k1, &v.k2, &v.px, &v.py, &v.pz, &v.dx, &v.dy, &v.dz})
            *f = r.F32();
        return r.ok;
    }
    const GXLightObj* Get() { return &v; }
};

template <>
struct Arg<const GXFogAdjTable*>
{
    GXFogAdjTable v;
    bool present = false;
    bool Read(Reader& r)
    {
        present = r.U32() != 0;
        // An absent table has no entry words in the stream, so none are read for it.
        for (u16& e : v.r)
            e = present ? (u16)r.U32() : 0;
        return r.ok;
    }
    const GXFogAdjTable* Get() { return present ? &v : nullptr; }
};

// Texture and palette objects are rebuilt through the init calls, which check their fields.
template <>
struct Arg<const GXTexObj*>
{
    GXTexObj v{};
    bool present = false;
    bool Read(Reader& r)
    {
        present = r.U32() != 0;
        if (!present)
            return r.ok;
        // Declarators are initialised from left to right, which keeps the words in the writer's
        // order. Reading them inside a call's argument list would not guarantee that.
        u32 width = r.U32(), height = r.U32(), format = r.U32(), wrapS = r.U32(), wrapT = r.U32();
        u32 mipmap = r.U32(), ci = r.U32(), tlut = r.U32();
        u32 minFilter = r.U32(), magFilter = r.U32();
        f32 minLod = r.F32(), maxLod = r.F32(), bias = r.F32();
        u32 biasClamp = r.U32(), edgeLod = r.U32(), aniso = r.U32();
        std::vector<u8>* image = r.Blob();
        if (!r.ok || width > 1024 || height > 1024)
            return false;
        // Stands in for the real object so that TextureBytes can give the needed image size before
        // anything is built from the file's values.
        GXTexObj probe{};
        probe.width = (u16)width;
        probe.height = (u16)height;
        probe.format = (GXTexFmt)format;
        probe.mipmap = mipmap ? 1 : 0;
        probe.maxLod = maxLod;
        // The format is tested first, so the size is computed only for a known one. A larger image
        // than needed is accepted.
        if (!GXTextureGetTileInfo(format, nullptr, nullptr, nullptr) || image->size() < TextureBytes(probe))
            return false;
        if (ci)
            GXInitTexObjCI(&v, image->data(), (u16)width, (u16)height, (GXTexFmt)format, (GXTexWrapMode)wrapS,
                           (GXTexWrapMode)wrapT, (u8)mipmap, tlut);
        else
            GXInitTexObj(&v, image->data(), (u16)width, (u16)height, (GXTexFmt)format, (GXTexWrapMode)wrapS,
                         (GXTexWrapMode)wrapT, (u8)mipmap);
        GXInitTexObjLOD(&v, (GXTexFilter)minFilter, (GXTexFilter)magFilter, minLod, maxLod, bias, (u8)biasClamp,
                        (u8)edgeLod, (GXAnisotropy)aniso);
        return true;
    }
    const GXTexObj* Get() { return present ? &v : nullptr; }
};

template <>
struct Arg<const GXTlutObj*>
{
    GXTlutObj v{};
    bool present = false;
    bool Read(Reader& r)
    {
        present = r.U32() != 0;
        if (!present)
            return r.ok;
        u32 format = r.U32(), entries = r.U32();
        std::vector<u8>* lut = r.Blob();
        // The count must fit the u16 it is cast to, and each entry takes 2 bytes: 16 entries need
        // at least 32.
        if (!r.ok || entries > 0xFFFF || lut->size() < (size_t)entries * 2)
            return false;
        GXInitTlutObj(&v, lut->data(), (GXTlutFmt)format, (u16)entries);
        return true;
    }
    const GXTlutObj* Get() { return present ? &v : nullptr; }
};

template <typename R, typename... P, size_t... I>
bool ReplayCall(R (*fn)(P...), Reader& r, bool run, std::index_sequence<I...>)
{
    // Lives until fn returns, because Get may hand out pointers into these objects.
    std::tuple<Arg<P>...> args;
    // The fold reads the arguments left to right and stops at the first failure; the trailing true
    // covers functions without parameters. Reading must be finished before the call, since
    // argument evaluation order is unspecified.
    bool ok = (std::get<I>(args).Read(r) && ... && true);
    if (ok && run)
        fn(std::get<I>(args).Get()...);
    return ok;
}

template <typename R, typename... P>
bool ReplayCall(R (*fn)(P...), Reader& r, bool run)
{
    return ReplayCall(fn, r, run, std::index_sequence_for<P...>{});
}

bool ReplayArrayData(Reader& r, bool run)
{
    u32 attr = r.U32(), stride = r.U32(), cs = r.U32();
    std::vector<u8>* bytes = r.Blob();
    // Attribute and stride are checked before they are narrowed, and only component sizes that
    // SwapComponents handles or may leave alone are let through.
    if (!r.ok || attr >= GX_VA_MAX_ATTR || stride > 0xFF || (cs != 1 && cs != 2 && cs != 4))
        return false;
    SwapComponents(bytes->data(), bytes->size(), cs);
    if (run)
    {
        GXSetArray((GXAttr)attr, bytes->data(), (u8)stride);
        GXSetArraySize((GXAttr)attr, bytes->size());
    }
    return true;
}

bool ReplayCommand(u16 op, Reader& r, bool run)
{
    switch (op)
    {
// Each listed function gets a case whose argument readers follow from its own parameter types, so
// changing a signature changes the stored layout.
#define GX_RECORD_OP_CASE(f)                                                                                           \
    case GXRecordOp_##f:                                                                                               \
        return ReplayCall(&f, r, run);
        GX_RECORD_OPS(GX_RECORD_OP_CASE)
#undef GX_RECORD_OP_CASE
    case GXRecordOp_GXCallDisplayList:
    {
        // The payload is one blob holding both bytes and length, so the generic reader, which goes
        // by parameters, does not fit.
        std::vector<u8>* list = r.Blob();
        if (r.ok && run)
            GXCallDisplayList(list->data(), (u32)list->size());
        return r.ok;
    }
    case GXRecordOp_ArrayData:
        return ReplayArrayData(r, run);
    default:
        return false;
    }
}

// Walks the whole stream. With `run` false it parses every command and makes none of the recorded
// calls; `error` may be null.
bool ReplayAll(const u8* data, size_t size, bool run, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "GX recording: " + why;
        return false;
    };
    if (!data || size < kHeaderBytes || std::memcmp(data, kMagic, 4) != 0)
        return fail("not a recording (no VQGR header)");
    if (Get32(data + 4) != kVersion)
        return fail("version " + std::to_string(Get32(data + 4)) + " is not " + std::to_string(kVersion));
    u32 count = Get32(data + 8);
    size_t pos = kHeaderBytes;
    std::vector<std::unique_ptr<std::vector<u8>>> keep;
    for (u32 i = 0; i < count; ++i)
    {
        std::string where = "command " + std::to_string(i);
        // pos never passes size, so the subtraction cannot wrap.
        if (size - pos < kCommandHeaderBytes)
            return fail(where + " is cut off");
        u16 op = (u16)((data[pos] << 8) | data[pos + 1]);
        u32 length = Get32(data + pos + 2);
        pos += kCommandHeaderBytes;
        if (length > size - pos)
            return fail(where + " has " + std::to_string(length) + " bytes, " + std::to_string(size - pos) + " left");
        if (op >= GXRecordOp_Count)
            return fail(where + " has unknown op " + std::to_string(op));
        Reader r{data + pos, data + pos + length, true, &keep};
        // The arguments must use up the payload exactly; leftover bytes are an error just like
        // missing ones.
        if (!ReplayCommand(op, r, run) || !r.ok || r.p != r.end)
            return fail(where + " (op " + std::to_string(op) + ") has damaged arguments");
        pos += length;
        // While checking, nothing refers to blobs of finished commands, so they can be freed. In
        // the running pass they must stay, since replayed state points at them.
        if (!run && keep.size() > 64)
            keep.clear();
    }
    if (pos != size)
        return fail(std::to_string(size - pos) + " bytes after the last command");
    return true;
}
} // namespace

GXRecordScope::GXRecordScope() : m_Armed(g_GXRecording)
{
    // The flag is latched at construction, so the destructor undoes exactly what was done here
    // even if recording starts or stops inside the scope.
    if (m_Armed)
        ++s_Depth;
}

GXRecordScope::~GXRecordScope()
{
    if (m_Armed)
        --s_Depth;
}

void GXRecordWriter::U32(u32 v)
{
    Put32(bytes, v);
}

void GXRecordWriter::F32(f32 v)
{
    u32 bits;
    // Copies the bit pattern, so every float, NaNs and negative zero included, comes back
    // unchanged.
    std::memcpy(&bits, &v, 4);
    U32(bits);
}

void GXRecordWriter::Blob(const void* data, u32 size)
{
    U32(size);
    const u8* p = (const u8*)data;
    bytes.insert(bytes.end(), p, p + size);
}

void GXRecordAppend(u16 op, const GXRecordWriter& args)
{
    // Indexed matrix loads read an array like a draw does.
    if (op == GXRecordOp_GXLoadPosMtxIndx || op == GXRecordOp_GXLoadNrmMtxIndx3x3 || op == GXRecordOp_GXLoadTexMtxIndx)
    {
        AppendDraw(op, args);
        return;
    }
    // Asked before settling: when the recording ends here, GXRecordStop has already settled the
    // last draw.
    if (!KeepRecording(op))
        return;
    SettleDraw();
    PutCommand(Rec().commands, op, args.bytes);
    ++Rec().count;
}

void GXRecordWriteArg(GXRecordWriter& w, const f32 (*m)[4])
{
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c)
            w.F32(m[r][c]);
}

void GXRecordWriteArg(GXRecordWriter& w, const f32 (*m)[3])
{
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c)
            w.F32(m[r][c]);
}

void GXRecordWriteArg(GXRecordWriter& w, const f32* projection)
{
    for (u32 i = 0; i < 7; ++i)
        w.F32(projection[i]);
}

void GXRecordWriteArg(GXRecordWriter& w, const u8 (*pattern)[2])
{
    // The presence word keeps a null table apart from a real one, and TableArg reads a blob only
    // when it is 1.
    w.U32(pattern ? 1 : 0);
    if (pattern)
        w.Blob(pattern, 24);
}

void GXRecordWriteArg(GXRecordWriter& w, const u8* verticalFilter)
{
    w.U32(verticalFilter ? 1 : 0);
    if (verticalFilter)
        w.Blob(verticalFilter, 7);
}

// Writes nothing on purpose, as the matching Arg<void*> reads nothing.
void GXRecordWriteArg(GXRecordWriter&, void*)
{
}

void GXRecordWriteArg(GXRecordWriter& w, GXColor c)
{
    w.U32(((u32)c.r << 24) | ((u32)c.g << 16) | ((u32)c.b << 8) | c.a);
}

void GXRecordWriteArg(GXRecordWriter& w, GXColorS10 c)
{
    for (s16 v : {c.r, c.g, c.b, c.a})
        w.U32((u32)(s32)v);
}

void GXRecordWriteArg(GXRecordWriter& w, const GXLightObj* light)
{
    GXLightObj l = light ? *light : GXLightObj{};
    GXRecordWriteArg(w, l.color);
    for (f32 f : {l.a0, l.a1, l.a2, l.k0, l.k1, l.k2, l.px, l.py, l.pz, l.dx, l.dy, l.dz})
        w.F32(f);
}

void GXRecordWriteArg(GXRecordWriter& w, const GXTexObj* t)
{
    w.U32(t ? 1 : 0);
    if (!t)
        return;
    // The order of these words and of the floats below is the file format; Arg<const GXTexObj*>
    // reads them in the same sequence.
    for (u32 v : {(u32)t->width, (u32)t->height, GXEnumWord(t->format), GXEnumWord(t->wrapS), GXEnumWord(t->wrapT),
                  (u32)t->mipmap, (u32)t->isColorIndex, t->tlutName, GXEnumWord(t->minFilter),
                  GXEnumWord(t->magFilter)})
        w.U32(v);
    w.F32(t->minLod);
    w.F32(t->maxLod);
    w.F32(t->lodBias);
    w.U32(t->biasClamp);
    w.U32(t->edgeLod);
    w.U32(GXEnumWord(t->maxAniso));
    u32 size = t->pImage ? TextureBytes(*t) : 0;
    w.Blob(t->pImage, size);
}

void GXRecordWriteArg(GXRecordWriter& w, const GXTlutObj* t)
{
    w.U32(t ? 1 : 0);
    if (!t)
        return;
    w.U32(GXEnumWord(t->format));
    w.U32(t->numEntries);
    w.Blob(t->pLut, t->pLut ? (u32)t->numEntries * 2 : 0);
}

void GXRecordWriteArg(GXRecordWriter& w, const GXFogAdjTable* table)
{
    w.U32(table ? 1 : 0);
    if (table)
        for (u16 e : table->r)
            w.U32(e);
}

void GXRecordStart()
{
    Recorder& r = Rec();
    // Cancels any automatic end left over from VQ_GX_RECORD, so this recording runs until
    // GXRecordStop.
    r.settingPath.clear();
    r.commands.clear();
    r.count = 0;
    r.drawPending = false;
    for (ArrayTrack& t : r.arrays)
    {
        // With lastSent forgotten as well, the new stream carries every array it needs and does
        // not rely on an earlier one.
        t.end = 0;
        t.sent = false;
        t.lastSent.clear();
    }
    g_GXRecording = true;
}

void GXRecordStartFromSetting()
{
    const char* path = VQHostSetting("VQ_GX_RECORD", nullptr);
    if (!path || !path[0] || g_GXRecording)
        return;
    GXRecordStart();
    // Set after GXRecordStart, which clears the path.
    Rec().settingPath = path;
    Rec().framesLeft = kSettingFrames;
}

std::vector<u8> GXRecordStop()
{
    // Without this the last draw would lack its array data. It also has to come before the count
    // is written, because it adds commands.
    SettleDraw();
    g_GXRecording = false;
    Recorder& r = Rec();
    std::vector<u8> file(kMagic, kMagic + 4);
    Put32(file, kVersion);
    Put32(file, r.count);
    file.insert(file.end(), r.commands.begin(), r.commands.end());
    r.commands.clear();
    r.commands.shrink_to_fit();
    r.count = 0;
    return file;
}

bool GXReplay(const u8* data, size_t size, std::string* error)
{
    // The whole stream is checked first, so a damaged recording is refused before any of its calls
    // is made.
    return ReplayAll(data, size, false, error) && ReplayAll(data, size, true, error);
}

// Notes that the pending draw read array `attr` up to byte `end`, exclusive.
void GXRecordArrayUse(u32 attr, size_t end, u32 componentSize)
{
    if (attr >= GX_VA_MAX_ATTR)
        return;
    ArrayTrack& t = Rec().arrays[attr];
    size_t seen = t.end.load(std::memory_order_relaxed);
    // Keeps the maximum. A failed exchange reloads `seen`: if it was 40, `end` is 96 and another
    // thread has just stored 128, the loop stops and 128 stays.
    while (seen < end && !t.end.compare_exchange_weak(seen, end))
    {
    }
    t.componentSize.store(componentSize, std::memory_order_relaxed);
}

// Wraps one directly issued primitive as a display list, so replay needs no op of its own for it.
void GXRecordPrimitive(u8 command, u16 count, const u8* bytes, u32 size)
{
    GXRecordWriter w;
    // Written by hand in Blob's layout, the 3 extra bytes being the command and the big-endian
    // count: 48 bytes of vertices give a length of 51.
    w.U32(size + 3);
    w.bytes.push_back(command);
    w.bytes.push_back((u8)(count >> 8));
    w.bytes.push_back((u8)count);
    w.bytes.insert(w.bytes.end(), bytes, bytes + size);
    AppendDraw(GXRecordOp_GXCallDisplayList, w);
}

void GXRecordDisplayList(const void* list, u32 nbytes)
{
    GXRecordWriter w;
    // A null list is stored as an empty blob, whatever nbytes says.
    w.Blob(list, list ? nbytes : 0);
    AppendDraw(GXRecordOp_GXCallDisplayList, w);
}
