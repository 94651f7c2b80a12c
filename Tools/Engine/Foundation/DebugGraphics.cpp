/*
 * Turns debug shapes, labels and grids into coloured line segments held in fixed-size arrays, and
 * queues screen images beside them. Every shape ends in AddSegment, either directly or through the
 * strip, loop, circle and arc helpers, so the current colour and the room left in the current set
 * govern them all. There are two sets: drawing calls append to one until SetupRenderEvent switches
 * to the other and empties it. Init must run before drawing has any effect, and after Uninit calls
 * are dropped again. Nothing here grows: what does not fit is left out.
 */
#include "Tools/Engine/Foundation/DebugGraphics.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Spline.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <initializer_list>

namespace
{
// Size of the point arrays that circles, ovals and arcs keep on the stack. Each of them clamps its
// point count to this before filling the array, so a new user of such an array must clamp too.
const int MAX_CIRCLE_SEGMENTS = 64;
}

// Glyph grid coordinates as fractions of the glyph box, indexed by grid point: three columns, five
// rows. X is the column times 0.5, so point 7 (row 2, column 1) has X 0.5.
const float DebugCharX[15] = {0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f};
// Y is 1 minus a quarter of the row, so it grows upwards from the baseline: point 7 in row 2 has Y
// 0.5 and points 12 to 14 have 0.
const float DebugCharY[15] = {1.0f, 1.0f,  1.0f,  0.75f, 0.75f, 0.75f, 0.5f, 0.5f,
                              0.5f, 0.25f, 0.25f, 0.25f, 0.0f,  0.0f,  0.0f};

// Grid points:  0  1  2 / 3  4  5 / 6  7  8 / 9 10 11 / 12 13 14 (top to bottom). A pair with equal
// indices is drawn as a short tick. Bytes outside the printable range draw the bottom line.
const DebugChar DebugChars[256] = {
    {1, {12, 14}},                                               // 0x00
    {1, {12, 14}},                                               // 0x01
    {1, {12, 14}},                                               // 0x02
    {1, {12, 14}},                                               // 0x03
    {1, {12, 14}},                                               // 0x04
    {1, {12, 14}},                                               // 0x05
    {1, {12, 14}},                                               // 0x06
    {1, {12, 14}},                                               // 0x07
    {1, {12, 14}},                                               // 0x08
    {1, {12, 14}},                                               // 0x09
    {1, {12, 14}},                                               // 0x0A
    {1, {12, 14}},                                               // 0x0B
    {1, {12, 14}},                                               // 0x0C
    {1, {12, 14}},                                               // 0x0D
    {1, {12, 14}},                                               // 0x0E
    {1, {12, 14}},                                               // 0x0F
    {1, {12, 14}},                                               // 0x10
    {1, {12, 14}},                                               // 0x11
    {1, {12, 14}},                                               // 0x12
    {1, {12, 14}},                                               // 0x13
    {1, {12, 14}},                                               // 0x14
    {1, {12, 14}},                                               // 0x15
    {1, {12, 14}},                                               // 0x16
    {1, {12, 14}},                                               // 0x17
    {1, {12, 14}},                                               // 0x18
    {1, {12, 14}},                                               // 0x19
    {1, {12, 14}},                                               // 0x1A
    {1, {12, 14}},                                               // 0x1B
    {1, {12, 14}},                                               // 0x1C
    {1, {12, 14}},                                               // 0x1D
    {1, {12, 14}},                                               // 0x1E
    {1, {12, 14}},                                               // 0x1F
    {0, {}},                                                     // ' '
    {2, {1, 10, 13, 13}},                                        // '!'
    {2, {0, 3, 2, 5}},                                           // '"'
    {4, {3, 5, 9, 11, 0, 12, 2, 14}},                            // '#'
    {6, {2, 0, 0, 6, 6, 8, 8, 14, 14, 12, 1, 13}},               // '$'
    {0, {}},                                                     // '%'
    {6, {14, 3, 3, 1, 1, 5, 5, 9, 9, 13, 13, 11}},               // '&'
    {1, {1, 4}},                                                 // '\''
    {3, {2, 4, 4, 10, 10, 14}},                                  // '('
    {3, {0, 4, 4, 10, 10, 12}},                                  // ')'
    {3, {3, 11, 5, 9, 1, 13}},                                   // '*'
    {2, {4, 10, 6, 8}},                                          // '+'
    {1, {10, 12}},                                               // ','
    {1, {6, 8}},                                                 // '-'
    {1, {13, 13}},                                               // '.'
    {1, {2, 12}},                                                // '/'
    {5, {0, 2, 2, 14, 14, 12, 12, 0, 2, 12}},                    // '0'
    {3, {1, 13, 1, 3, 12, 14}},                                  // '1'
    {5, {0, 2, 2, 8, 8, 6, 6, 12, 12, 14}},                      // '2'
    {4, {0, 2, 2, 14, 14, 12, 6, 8}},                            // '3'
    {3, {0, 6, 6, 8, 2, 14}},                                    // '4'
    {5, {2, 0, 0, 6, 6, 8, 8, 14, 14, 12}},                      // '5'
    {5, {2, 0, 0, 12, 12, 14, 14, 8, 8, 6}},                     // '6'
    {2, {0, 2, 2, 14}},                                          // '7'
    {5, {0, 2, 2, 14, 14, 12, 12, 0, 6, 8}},                     // '8'
    {5, {8, 6, 6, 0, 0, 2, 2, 14, 14, 12}},                      // '9'
    {2, {4, 4, 10, 10}},                                         // ':'
    {2, {4, 4, 10, 12}},                                         // ';'
    {2, {2, 6, 6, 14}},                                          // '<'
    {2, {3, 5, 9, 11}},                                          // '='
    {2, {0, 8, 8, 12}},                                          // '>'
    {5, {0, 2, 2, 5, 5, 7, 7, 10, 13, 13}},                      // '?'
    {7, {14, 12, 12, 0, 0, 2, 2, 11, 11, 10, 10, 7, 7, 8}},      // '@'
    {5, {12, 6, 6, 1, 1, 8, 8, 14, 6, 8}},                       // 'A'
    {8, {0, 12, 0, 1, 1, 5, 5, 7, 7, 11, 11, 13, 13, 12, 6, 7}}, // 'B'
    {3, {2, 0, 0, 12, 12, 14}},                                  // 'C'
    {6, {0, 12, 0, 1, 1, 5, 5, 11, 11, 13, 13, 12}},             // 'D'
    {4, {2, 0, 0, 12, 12, 14, 6, 7}},                            // 'E'
    {3, {2, 0, 0, 12, 6, 7}},                                    // 'F'
    {5, {2, 0, 0, 12, 12, 14, 14, 8, 8, 7}},                     // 'G'
    {3, {0, 12, 2, 14, 6, 8}},                                   // 'H'
    {3, {0, 2, 1, 13, 12, 14}},                                  // 'I'
    {3, {2, 14, 14, 12, 12, 9}},                                 // 'J'
    {3, {0, 12, 6, 2, 6, 14}},                                   // 'K'
    {2, {0, 12, 12, 14}},                                        // 'L'
    {4, {12, 0, 0, 7, 7, 2, 2, 14}},                             // 'M'
    {3, {12, 0, 0, 14, 14, 2}},                                  // 'N'
    {4, {0, 2, 2, 14, 14, 12, 12, 0}},                           // 'O'
    {4, {12, 0, 0, 2, 2, 8, 8, 6}},                              // 'P'
    {5, {0, 2, 2, 14, 14, 12, 12, 0, 10, 14}},                   // 'Q'
    {5, {12, 0, 0, 2, 2, 8, 8, 6, 6, 14}},                       // 'R'
    {5, {2, 0, 0, 6, 6, 8, 8, 14, 14, 12}},                      // 'S'
    {2, {0, 2, 1, 13}},                                          // 'T'
    {3, {0, 12, 12, 14, 14, 2}},                                 // 'U'
    {2, {0, 13, 13, 2}},                                         // 'V'
    {4, {0, 12, 12, 7, 7, 14, 14, 2}},                           // 'W'
    {2, {0, 14, 2, 12}},                                         // 'X'
    {3, {0, 7, 2, 7, 7, 13}},                                    // 'Y'
    {3, {0, 2, 2, 12, 12, 14}},                                  // 'Z'
    {3, {1, 0, 0, 12, 12, 13}},                                  // '['
    {1, {0, 14}},                                                // '\\'
    {3, {1, 2, 2, 14, 14, 13}},                                  // ']'
    {2, {3, 1, 1, 5}},                                           // '^'
    {1, {12, 14}},                                               // '_'
    {1, {0, 4}},                                                 // '`'
    {5, {12, 6, 6, 1, 1, 8, 8, 14, 6, 8}},                       // 'a'
    {8, {0, 12, 0, 1, 1, 5, 5, 7, 7, 11, 11, 13, 13, 12, 6, 7}}, // 'b'
    {3, {2, 0, 0, 12, 12, 14}},                                  // 'c'
    {6, {0, 12, 0, 1, 1, 5, 5, 11, 11, 13, 13, 12}},             // 'd'
    {4, {2, 0, 0, 12, 12, 14, 6, 7}},                            // 'e'
    {3, {2, 0, 0, 12, 6, 7}},                                    // 'f'
    {5, {2, 0, 0, 12, 12, 14, 14, 8, 8, 7}},                     // 'g'
    {3, {0, 12, 2, 14, 6, 8}},                                   // 'h'
    {3, {0, 2, 1, 13, 12, 14}},                                  // 'i'
    {3, {2, 14, 14, 12, 12, 9}},                                 // 'j'
    {3, {0, 12, 6, 2, 6, 14}},                                   // 'k'
    {2, {0, 12, 12, 14}},                                        // 'l'
    {4, {12, 0, 0, 7, 7, 2, 2, 14}},                             // 'm'
    {3, {12, 0, 0, 14, 14, 2}},                                  // 'n'
    {4, {0, 2, 2, 14, 14, 12, 12, 0}},                           // 'o'
    {4, {12, 0, 0, 2, 2, 8, 8, 6}},                              // 'p'
    {5, {0, 2, 2, 14, 14, 12, 12, 0, 10, 14}},                   // 'q'
    {5, {12, 0, 0, 2, 2, 8, 8, 6, 6, 14}},                       // 'r'
    {5, {2, 0, 0, 6, 6, 8, 8, 14, 14, 12}},                      // 's'
    {2, {0, 2, 1, 13}},                                          // 't'
    {3, {0, 12, 12, 14, 14, 2}},                                 // 'u'
    {2, {0, 13, 13, 2}},                                         // 'v'
    {4, {0, 12, 12, 7, 7, 14, 14, 2}},                           // 'w'
    {2, {0, 14, 2, 12}},                                         // 'x'
    {3, {0, 7, 2, 7, 7, 13}},                                    // 'y'
    {3, {0, 2, 2, 12, 12, 14}},                                  // 'z'
    {4, {2, 1, 1, 13, 13, 14, 6, 7}},                            // '{'
    {1, {1, 13}},                                                // '|'
    {4, {0, 1, 1, 13, 13, 12, 7, 8}},                            // '}'
    {3, {6, 4, 4, 7, 7, 5}},                                     // '~'
    {1, {12, 14}},                                               // 0x7F
    {1, {12, 14}},                                               // 0x80
    {1, {12, 14}},                                               // 0x81
    {1, {12, 14}},                                               // 0x82
    {1, {12, 14}},                                               // 0x83
    {1, {12, 14}},                                               // 0x84
    {1, {12, 14}},                                               // 0x85
    {1, {12, 14}},                                               // 0x86
    {1, {12, 14}},                                               // 0x87
    {1, {12, 14}},                                               // 0x88
    {1, {12, 14}},                                               // 0x89
    {1, {12, 14}},                                               // 0x8A
    {1, {12, 14}},                                               // 0x8B
    {1, {12, 14}},                                               // 0x8C
    {1, {12, 14}},                                               // 0x8D
    {1, {12, 14}},                                               // 0x8E
    {1, {12, 14}},                                               // 0x8F
    {1, {12, 14}},                                               // 0x90
    {1, {12, 14}},                                               // 0x91
    {1, {12, 14}},                                               // 0x92
    {1, {12, 14}},                                               // 0x93
    {1, {12, 14}},                                               // 0x94
    {1, {12, 14}},                                               // 0x95
    {1, {12, 14}},                                               // 0x96
    {1, {12, 14}},                                               // 0x97
    {1, {12, 14}},                                               // 0x98
    {1, {12, 14}},                                               // 0x99
    {1, {12, 14}},                                               // 0x9A
    {1, {12, 14}},                                               // 0x9B
    {1, {12, 14}},                                               // 0x9C
    {1, {12, 14}},                                               // 0x9D
    {1, {12, 14}},                                               // 0x9E
    {1, {12, 14}},                                               // 0x9F
    {1, {12, 14}},                                               // 0xA0
    {1, {12, 14}},                                               // 0xA1
    {1, {12, 14}},                                               // 0xA2
    {1, {12, 14}},                                               // 0xA3
    {1, {12, 14}},                                               // 0xA4
    {1, {12, 14}},                                               // 0xA5
    {1, {12, 14}},                                               // 0xA6
    {1, {12, 14}},                                               // 0xA7
    {1, {12, 14}},                                               // 0xA8
    {1, {12, 14}},                                               // 0xA9
    {1, {12, 14}},                                               // 0xAA
    {1, {12, 14}},                                               // 0xAB
    {1, {12, 14}},                                               // 0xAC
    {1, {12, 14}},                                               // 0xAD
    {1, {12, 14}},                                               // 0xAE
    {1, {12, 14}},                                               // 0xAF
    {1, {12, 14}},                                               // 0xB0
    {1, {12, 14}},                                               // 0xB1
    {1, {12, 14}},                                               // 0xB2
    {1, {12, 14}},                                               // 0xB3
    {1, {12, 14}},                                               // 0xB4
    {1, {12, 14}},                                               // 0xB5
    {1, {12, 14}},                                               // 0xB6
    {1, {12, 14}},                                               // 0xB7
    {1, {12, 14}},                                               // 0xB8
    {1, {12, 14}},                                               // 0xB9
    {1, {12, 14}},                                               // 0xBA
    {1, {12, 14}},                                               // 0xBB
    {1, {12, 14}},                                               // 0xBC
    {1, {12, 14}},                                               // 0xBD
    {1, {12, 14}},                                               // 0xBE
    {1, {12, 14}},                                               // 0xBF
    {1, {12, 14}},                                               // 0xC0
    {1, {12, 14}},                                               // 0xC1
    {1, {12, 14}},                                               // 0xC2
    {1, {12, 14}},                                               // 0xC3
    {1, {12, 14}},                                               // 0xC4
    {1, {12, 14}},                                               // 0xC5
    {1, {12, 14}},                                               // 0xC6
    {1, {12, 14}},                                               // 0xC7
    {1, {12, 14}},                                               // 0xC8
    {1, {12, 14}},                                               // 0xC9
    {1, {12, 14}},                                               // 0xCA
    {1, {12, 14}},                                               // 0xCB
    {1, {12, 14}},                                               // 0xCC
    {1, {12, 14}},                                               // 0xCD
    {1, {12, 14}},                                               // 0xCE
    {1, {12, 14}},                                               // 0xCF
    {1, {12, 14}},                                               // 0xD0
    {1, {12, 14}},                                               // 0xD1
    {1, {12, 14}},                                               // 0xD2
    {1, {12, 14}},                                               // 0xD3
    {1, {12, 14}},                                               // 0xD4
    {1, {12, 14}},                                               // 0xD5
    {1, {12, 14}},                                               // 0xD6
    {1, {12, 14}},                                               // 0xD7
    {1, {12, 14}},                                               // 0xD8
    {1, {12, 14}},                                               // 0xD9
    {1, {12, 14}},                                               // 0xDA
    {1, {12, 14}},                                               // 0xDB
    {1, {12, 14}},                                               // 0xDC
    {1, {12, 14}},                                               // 0xDD
    {1, {12, 14}},                                               // 0xDE
    {1, {12, 14}},                                               // 0xDF
    {1, {12, 14}},                                               // 0xE0
    {1, {12, 14}},                                               // 0xE1
    {1, {12, 14}},                                               // 0xE2
    {1, {12, 14}},                                               // 0xE3
    {1, {12, 14}},                                               // 0xE4
    {1, {12, 14}},                                               // 0xE5
    {1, {12, 14}},                                               // 0xE6
    {1, {12, 14}},                                               // 0xE7
    {1, {12, 14}},                                               // 0xE8
    {1, {12, 14}},                                               // 0xE9
    {1, {12, 14}},                                               // 0xEA
    {1, {12, 14}},                                               // 0xEB
    {1, {12, 14}},                                               // 0xEC
    {1, {12, 14}},                                               // 0xED
    {1, {12, 14}},                                               // 0xEE
    {1, {12, 14}},                                               // 0xEF
    {1, {12, 14}},                                               // 0xF0
    {1, {12, 14}},                                               // 0xF1
    {1, {12, 14}},                                               // 0xF2
    {1, {12, 14}},                                               // 0xF3
    {1, {12, 14}},                                               // 0xF4
    {1, {12, 14}},                                               // 0xF5
    {1, {12, 14}},                                               // 0xF6
    {1, {12, 14}},                                               // 0xF7
    {1, {12, 14}},                                               // 0xF8
    {1, {12, 14}},                                               // 0xF9
    {1, {12, 14}},                                               // 0xFA
    {1, {12, 14}},                                               // 0xFB
    {1, {12, 14}},                                               // 0xFC
    {1, {12, 14}},                                               // 0xFD
    {1, {12, 14}},                                               // 0xFE
    {1, {12, 14}},                                               // 0xFF
};

// Value-initialising the sets leaves null arrays and zero counters, which is the state AddSegment
// and RenderTexture test for, so drawing before Init does nothing.
DebugGraphics::DebugGraphics() : m_Graphics(), m_CurrentColor(0xFFFFFFFF), m_CurrentGraphics(0) {}

// Allocates both sets at full capacity up front, so drawing itself never allocates. The pointers
// are overwritten without being freed, so a second Init needs an Uninit before it.
void DebugGraphics::Init()
{
    AllocationScope scope("Debug", "DebugGraphics");
    for (Graphics& graphics : m_Graphics)
    {
        graphics.m_pVertices =
            static_cast<DebugGraphicsVertex*>(VQmalloc(sizeof(DebugGraphicsVertex) * MAX_VERTICES, __FILE__, __LINE__));
        graphics.m_pImages =
            static_cast<DebugGraphicsImage*>(VQmalloc(sizeof(DebugGraphicsImage) * MAX_IMAGES, __FILE__, __LINE__));
        graphics.m_CurrentVertexIndex = 0;
        graphics.m_CurrentImageIndex = 0;
    }
    // Colour is state that outlives a set, so it is put back to opaque white here;
    // SetupRenderEvent leaves it alone.
    m_CurrentColor = Color::MakeARGB(255, 255, 255, 255);
}

// Frees both sets and returns them to the state before Init. The current colour and the choice of
// set are kept.
void DebugGraphics::Uninit()
{
    for (Graphics& graphics : m_Graphics)
    {
        VQfree(graphics.m_pVertices);
        VQfree(graphics.m_pImages);
        // The null pointers are what make later drawing calls drop their data instead of writing
        // into freed memory.
        graphics.m_pVertices = nullptr;
        graphics.m_pImages = nullptr;
        graphics.m_CurrentVertexIndex = 0;
        graphics.m_CurrentImageIndex = 0;
    }
}

// Starts a new round of drawing in the other set. The set filled up to now keeps its contents and
// counters until the next call, which switches back to it and empties it.
void DebugGraphics::SetupRenderEvent()
{
    // Toggles between 0 and 1. The switch has to come before the resets, or the set that was just
    // filled would be emptied instead of the one about to be filled.
    m_CurrentGraphics ^= 1;
    m_Graphics[m_CurrentGraphics].m_CurrentVertexIndex = 0;
    m_Graphics[m_CurrentGraphics].m_CurrentImageIndex = 0;
}

// The single place where vertices are written. It adds both ends or neither, so the vertex count
// stays even and each pair is one line. False tells the caller that the segment was dropped, which
// lets longer shapes stop early.
bool DebugGraphics::AddSegment(const Vector& a, const Vector& b)
{
    Graphics& graphics = m_Graphics[m_CurrentGraphics];
    // Without arrays (before Init, or after a failed allocation) every segment is dropped.
    if (!graphics.m_pVertices || graphics.m_CurrentVertexIndex + 2 > MAX_VERTICES)
        return false;
    // The colour is copied into both vertices now, so a later SetColor affects only the segments
    // that follow.
    DebugGraphicsVertex* pVertex = &graphics.m_pVertices[graphics.m_CurrentVertexIndex];
    pVertex[0].position = a;
    pVertex[0].color = m_CurrentColor;
    pVertex[1].position = b;
    pVertex[1].color = m_CurrentColor;
    graphics.m_CurrentVertexIndex += 2;
    return true;
}

// The result is ignored: a single line has nothing left to skip when the set is full.
void DebugGraphics::RenderVector(const Vector& a, const Vector& b)
{
    AddSegment(a, b);
}

// Takes separate lines, two points each, unlike RenderStrip, where neighbouring segments share a
// point. What does not fit is cut from the end of the list.
void DebugGraphics::RenderVectors(const Vector* pPoints, int n)
{
    const Graphics& graphics = m_Graphics[m_CurrentGraphics];
    // Room is counted in vertices, which matches n because each point becomes exactly one vertex.
    int room = MAX_VERTICES - graphics.m_CurrentVertexIndex;
    if (n > room)
        n = room;
    // Rounds down to whole pairs: 7 points become 6 and give 3 lines, and the last point is
    // ignored. A count of 0 or 1 draws nothing.
    n &= ~1;
    for (int i = 0; i + 1 < n; i += 2)
        AddSegment(pPoints[i], pPoints[i + 1]);
}

// Joins each point to the next, so n points give n - 1 segments and use 2 * (n - 1) vertices.
// Fewer than two points draw nothing, and the first dropped segment ends the strip.
void DebugGraphics::RenderStrip(const Vector* pPoints, int n)
{
    for (int i = 0; i + 1 < n; ++i)
    {
        if (!AddSegment(pPoints[i], pPoints[i + 1]))
            return;
    }
}

// Draws the strip and then joins the last point back to the first, so n points give n segments. A
// single point gives one segment of zero length.
void DebugGraphics::RenderLoop(const Vector* pPoints, int n)
{
    // An empty loop has no first or last point to close.
    if (n <= 0)
        return;
    // The vertex count before the strip is how the code learns whether the strip was complete,
    // since RenderStrip returns nothing. With 4 points a full strip adds 6 vertices, and the
    // closing segment brings the total to 8.
    int before = m_Graphics[m_CurrentGraphics].m_CurrentVertexIndex;
    RenderStrip(pPoints, n);
    // The closing segment is part of the same call: it is dropped once the strip was cut short.
    if (m_Graphics[m_CurrentGraphics].m_CurrentVertexIndex - before == 2 * (n - 1))
        AddSegment(pPoints[0], pPoints[n - 1]);
}

// Circle around a world-space centre, in the plane perpendicular to the normal. The normal should
// have unit length, because the 0.75 test below reads its dot product with the x axis as a cosine.
// Zero or negative segments draw nothing.
void DebugGraphics::RenderCircle(const Vector& center, float radius, const Vector& normal, int segments)
{
    // The clamp also changes the step below, so a request for 100 segments still gives a closed
    // circle, made of 64.
    int n = Math::Min(segments, MAX_CIRCLE_SEGMENTS);
    if (n <= 0)
        return;
    float step = Math::TwoPI / static_cast<float>(n);

    // Both sides of the x axis are too close to the normal to cross with it.
    const Vector& reference =
        Math::Abs(Math::DotProduct(normal, Math::XVector)) > 0.75f ? Math::ZVector : Math::XVector;
    // The cross product gives some direction perpendicular to the normal. Which one does not
    // matter, since it only decides where on the circle the first point falls. It is normalised
    // because the reference and the normal are seldom at right angles, which makes the product
    // shorter than 1.
    Vector look;
    Math::CrossProduct(&look, reference, normal);
    Math::Normalize(&look, look);
    Matrix frame(center);
    frame.SetOrientation(look, normal);

    Vector points[MAX_CIRCLE_SEGMENTS];
    for (int i = 0; i < n; ++i)
    {
        // Points lie in the frame's xz plane, as the normal is its y axis. With 4 segments the
        // angles are -180, -90, 0 and 90 degrees, giving local points at -z, -x, +z and +x.
        float angle = step * static_cast<float>(i) - Math::PI;
        Vector local(radius * Math::Sin(angle), 0.0f, radius * Math::Cos(angle));
        Math::Transform(&points[i], local, frame);
    }
    RenderLoop(points, n);
}

// Unlike the overload with a centre and a normal, this one lies in the xy plane of the matrix, so
// its axis is the matrix's z axis. Callers that want a horizontal ring must turn the matrix first.
void DebugGraphics::RenderCircle(float radius, int segments, const Matrix& m)
{
    RenderOval(radius, radius, segments, m);
}

// Ellipse around the origin of the matrix, in its xy plane, with the same clamp and the same early
// return as the circle.
void DebugGraphics::RenderOval(float radiusX, float radiusY, int segments, const Matrix& m)
{
    int n = Math::Min(segments, MAX_CIRCLE_SEGMENTS);
    if (n <= 0)
        return;
    float step = Math::TwoPI / static_cast<float>(n);
    Vector points[MAX_CIRCLE_SEGMENTS];
    for (int i = 0; i < n; ++i)
    {
        // The angle runs from the y axis towards x. With 4 segments the points are (0, radiusY),
        // (radiusX, 0), (0, -radiusY) and (-radiusX, 0).
        float angle = step * static_cast<float>(i);
        Vector local(radiusX * Math::Sin(angle), radiusY * Math::Cos(angle), 0.0f);
        Math::Transform(&points[i], local, m);
    }
    RenderLoop(points, n);
}

// Arc around the normal, with angles in radians measured from forward. The order of start and end
// does not matter, because only the smaller one and the distance between them are used. Segments
// is the count for a full turn, not for this arc.
void DebugGraphics::RenderArc(const Vector& center, const Vector& normal, const Vector& forward, float radius,
                              float start, float end, int segments)
{
    float span = Math::Abs(end - start);
    // The constant is a full turn in single precision. From there on the arc is a closed circle,
    // and start, end and forward play no part.
    if (span >= 6.2831855f)
    {
        RenderCircle(center, radius, normal, segments);
        return;
    }
    // Scales the full-turn count down to the span. A span of 1 radian at 32 segments is 1 / 0.196,
    // about 5.09, so 5 points and 4 lines are drawn.
    int n = Math::FloatToInt(span / (Math::TwoPI / static_cast<float>(segments)));
    // At least two points are needed for a line, and they also keep the divisor n - 1 below from
    // being zero. The upper bound protects the point array.
    n = Math::Min(Math::Max(n, 2), MAX_CIRCLE_SEGMENTS);

    Matrix frame(center);
    frame.SetOrientation(forward, normal);
    float first = Math::Min(start, end);
    Vector points[MAX_CIRCLE_SEGMENTS];
    for (int i = 0; i < n; ++i)
    {
        // Dividing by n - 1 rather than n puts the last point exactly on the far end: with 5
        // points the fractions are 0, 0.25, 0.5, 0.75 and 1.
        float angle = first + span * static_cast<float>(i) / static_cast<float>(n - 1);
        Vector local(radius * Math::Sin(angle), 0.0f, radius * Math::Cos(angle));
        Math::Transform(&points[i], local, frame);
    }
    RenderStrip(points, n);
}

// Rectangle centred on the origin of the matrix, in its xy plane. Width and height are full sizes,
// so they are halved to reach the corners: a top left, b top right, c bottom left, d bottom right.
void DebugGraphics::RenderSquare(float width, float height, bool hatched, const Matrix& m)
{
    float w = width * 0.5f;
    float h = height * 0.5f;
    Vector a, b, c, d;
    Math::Transform(&a, Vector(-w, h, 0.0f), m);
    Math::Transform(&b, Vector(w, h, 0.0f), m);
    Math::Transform(&c, Vector(-w, -h, 0.0f), m);
    Math::Transform(&d, Vector(w, -h, 0.0f), m);
    if (hatched)
    {
        // RenderHatch draws the outline itself, so drawing it here as well would only spend
        // vertices twice.
        RenderHatch(a, b, c, d);
        return;
    }
    // The corners are walked as a, b, d, c. In the order a, b, c, d two of the sides would become
    // diagonals.
    Vector outline[4] = {a, b, d, c};
    RenderLoop(outline, 4);
}

// Outlines a four-cornered patch and fills it with lines parallel to the diagonal from b to c. The
// corners come in rows, a and b then c and d, as RenderSquare names them.
void DebugGraphics::RenderHatch(const Vector& a, const Vector& b, const Vector& c, const Vector& d)
{
    // Lines go into the shared instance, with that instance's current colour, whichever object the
    // call came through.
    DebugGraphics* pGraphics = Instance();
    Vector outline[4] = {a, b, d, c};
    pGraphics->RenderLoop(outline, 4);

    // t is accumulated in single precision; the bound admits its rounding at 1.
    Vector from, to;
    // Sweeps from corner a to the diagonal. At t = 0 the line has no length, at 0.5 it joins the
    // middles of ab and ac, and near 1 it reaches from b to c.
    for (float t = 0.0f; t <= 1.0000001f; t += 0.05f)
    {
        Math::Lerp(&from, a, b, t);
        Math::Lerp(&to, a, c, t);
        pGraphics->RenderVector(from, to);
    }
    // Continues from the diagonal to corner d, where the lines shrink to nothing again. Both ends
    // move towards d, one along cd and one along bd.
    for (float t = 0.0f; t <= 1.0000001f; t += 0.05f)
    {
        Math::Lerp(&from, c, d, t);
        Math::Lerp(&to, b, d, t);
        pGraphics->RenderVector(from, to);
    }
}

// Wire sphere made of two stacks of rings, one along world y and one along world z. Slices is both
// the number of rings in a stack and the number of segments in each ring. Zero or negative slices
// draw nothing.
void DebugGraphics::RenderSphere(const Vector& center, float radius, int slices)
{
    // The distance between rings, which is the diameter divided by slices.
    float step = radius / (0.5f * static_cast<float>(slices));
    Vector point = center - Vector(0.0f, radius, 0.0f);
    for (int i = 0; i < slices; ++i)
    {
        // Offset is the signed distance from the centre plane, and Pythagoras gives the ring's
        // radius there. With radius 1 and 4 slices the rings sit at -1, -0.5, 0 and 0.5 with radii
        // 0, 0.87, 1 and 0.87.
        float offset = radius - step * static_cast<float>(i);
        RenderCircle(point, Math::Sqrt(radius * radius - offset * offset), Math::YVector, slices);
        point.SetY(point.GetY() + step);
    }
    // The point has been moved along y by the first stack, so it is set afresh for the stack along
    // z.
    point = center - Vector(0.0f, 0.0f, radius);
    for (int i = 0; i < slices; ++i)
    {
        float offset = radius - step * static_cast<float>(i);
        RenderCircle(point, Math::Sqrt(radius * radius - offset * offset), Math::ZVector, slices);
        point.SetZ(point.GetZ() + step);
    }
}

// Draws the 12 edges of a box. With a matrix, both the centre and the extents are in its space;
// without one the box is aligned to the world axes. If the set fills up, the edges drawn so far
// remain.
void DebugGraphics::RenderBox(const Vector& center, const Vector& halfExtents, const Matrix* pMatrix)
{
    float hx = halfExtents.GetX();
    float hy = halfExtents.GetY();
    float hz = halfExtents.GetZ();
    // Corners 0 to 3 go round the face at +y, and corners 4 to 7 repeat them at -y, so corner i +
    // 4 lies directly below corner i. The edge table depends on this order.
    Vector corners[8] = {Vector(-hx, hy, hz),  Vector(hx, hy, hz),  Vector(hx, hy, -hz),  Vector(-hx, hy, -hz),
                         Vector(-hx, -hy, hz), Vector(hx, -hy, hz), Vector(hx, -hy, -hz), Vector(-hx, -hy, -hz)};
    // Only the centre takes the translation of the matrix. The corners are offsets from it, so
    // they are just rotated before the centre is added; transforming them fully would count the
    // translation twice.
    Vector origin = center;
    if (pMatrix)
        Math::Transform(&origin, center, *pMatrix);
    for (Vector& corner : corners)
    {
        if (pMatrix)
            Math::Rotate(&corner, corner, *pMatrix);
        corner = corner + origin;
    }
    // Four edges round the upper face, four round the lower one, then the four uprights that join
    // them.
    static const int s_Edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                       {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const int* edge : s_Edges)
    {
        if (!AddSegment(corners[edge[0]], corners[edge[1]]))
            return;
    }
}

// Draws a shaft and four head lines. A direction and up pair is used when both are given, and a
// matrix then moves and turns the result; with a matrix alone the arrow follows its z axis. If
// just one of the pair is given, it is ignored. The direction is not normalised, so its length
// multiplies the length argument.
void DebugGraphics::RenderArrow(const Vector& base, const Vector* pDirection, const Vector* pUp, float length,
                                const Matrix* pMatrix)
{
    VQASSERT(pMatrix || (pDirection && pUp) || (pMatrix && (pDirection && pUp)),
             "DebugGraphics::RenderArrow() must be called with either a matrix or direction/up pair or both!");

    Vector look = Math::ZVector;
    Vector up = Math::YVector;
    Vector right = Math::XVector;
    if (pDirection && pUp)
    {
        look = *pDirection;
        up = *pUp;
        // Right completes the axes for the head. Up should be perpendicular to the direction: if
        // the two are parallel, the product is zero and the right-hand head lines fall onto the
        // shaft.
        Math::CrossProduct(&right, up, look);
    }

    // The head covers the last 15 percent of the shaft and opens at 30 degrees to it. For length
    // 10 its base lies at 8.5 with a radius of about 0.87.
    float headRadius = 0.15f * Math::Tan(Math::DegreesToRadians(30.0f)) * length;
    Vector headCenter = look * (length * 0.85f);
    // Point 0 is the tail, point 1 the tip, and points 2 to 5 are the ends of the head lines, all
    // relative to the base.
    Vector points[6] = {Vector(0.0f, 0.0f, 0.0f),        look * length,
                        headCenter + right * headRadius, headCenter - right * headRadius,
                        headCenter + up * headRadius,    headCenter - up * headRadius};

    // As in RenderBox, the base is transformed in full while the points are only rotated, so the
    // translation is applied once.
    Vector origin = base;
    if (pMatrix)
        Math::Transform(&origin, base, *pMatrix);
    for (Vector& point : points)
    {
        if (pMatrix)
            Math::Rotate(&point, point, *pMatrix);
        point = point + origin;
    }
    // The shaft comes first, so a nearly full set loses head lines before it loses the shaft.
    static const int s_Segments[5][2] = {{0, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}};
    for (const int* segment : s_Segments)
    {
        if (!AddSegment(points[segment[0]], points[segment[1]]))
            return;
    }
}

void DebugGraphics::RenderMatrix(const Matrix* pMatrix, float length, unsigned int colorX, unsigned int colorY,
                                 unsigned int colorZ)
{
    RenderMatrix(pMatrix, length, length, length, colorX, colorY, colorZ);
}

// Draws the axes of a matrix as three arrows from its origin, each with its own length and colour.
// A null matrix is allowed, since each arrow passes a direction and an up, and shows the world
// axes at the world origin.
void DebugGraphics::RenderMatrix(const Matrix* pMatrix, float lengthX, float lengthY, float lengthZ,
                                 unsigned int colorX, unsigned int colorY, unsigned int colorZ)
{
    // The arrows take their colour from the shared state, so the caller's colour is saved here and
    // put back at the end.
    unsigned int saved = m_CurrentColor;
    const Vector& origin = Math::ZeroVector;
    SetColor(colorX);
    RenderArrow(origin, &Math::XVector, &Math::YVector, lengthX, pMatrix);
    SetColor(colorY);
    // The y arrow takes x as its up, because y crossed with itself would leave the head without a
    // right direction.
    RenderArrow(origin, &Math::YVector, &Math::XVector, lengthY, pMatrix);
    SetColor(colorZ);
    RenderArrow(origin, &Math::ZVector, &Math::YVector, lengthZ, pMatrix);
    SetColor(saved);
}

// Wire cone with its apex at the origin of the matrix, opening along the matrix's y axis, and cut
// by spheres of the inner and outer radius around the apex. The half angle is in radians from the
// y axis to the side. The matrix should only rotate and translate, as the ring radii do not pass
// through it. Zero or negative segments draw nothing.
void DebugGraphics::RenderCone(float innerRadius, float outerRadius, float halfAngle, int segments, const Matrix& m)
{
    const float halfPI = Math::PI * 0.5f;
    // Both angles are elevations above the xz plane: e is the side of the cone, e2 is halfway
    // between the side and the axis. A half angle of 60 degrees gives 30 and 60 degrees.
    float e = halfPI - halfAngle;
    float e2 = halfPI - halfAngle * 0.5f;
    Vector inner(innerRadius * Math::Cos(e), innerRadius * Math::Sin(e), 0.0f);
    Vector outer(outerRadius * Math::Cos(e), outerRadius * Math::Sin(e), 0.0f);
    for (int i = 0; i < segments; ++i)
    {
        Matrix rotation, r;
        // Turns one side profile around the cone's own y axis. The rotation is the first factor,
        // so it takes place in the cone's space before the matrix places it in the world.
        Math::RotationY(&rotation, Math::TwoPI * static_cast<float>(i) / static_cast<float>(segments));
        Math::Multiply(&r, rotation, m);
        Vector a, b;
        Math::Transform(&a, inner, r);
        Math::Transform(&b, outer, r);
        RenderVector(a, b);
        // With look as the normal and right as forward, the arc's angle is the elevation in the
        // profile's plane. Running from e to a quarter turn, it goes from the side line up to the
        // axis, so the arcs together form the rounded end caps.
        RenderArc(r.GetTranslation(), r.GetLook(), r.GetRight(), innerRadius, e, halfPI, segments);
        RenderArc(r.GetTranslation(), r.GetLook(), r.GetRight(), outerRadius, e, halfPI, segments);
    }

    Vector up = m.GetUp();
    Vector translation = m.GetTranslation();
    // Each entry is a distance from the apex and an elevation: the rim and a middle ring on each
    // cap, then one ring round the side halfway between the caps.
    const float circles[5][2] = {{innerRadius, e},
                                 {innerRadius, e2},
                                 {outerRadius, e},
                                 {outerRadius, e2},
                                 {(innerRadius + outerRadius) * 0.5f, e}};
    for (const float* circle : circles)
    {
        float r = circle[0];
        // For distance 2 and elevation 30 degrees the ring lies 1 along the axis and has a radius
        // of about 1.73, which is where the side lines meet the cap.
        Vector center = translation + up * (r * Math::Sin(circle[1]));
        RenderCircle(center, r * Math::Cos(circle[1]), up, segments);
    }
}

// Draws a straight line and two end spheres for each segment, so the curve between the ends is not
// shown. Fewer than two vertices draw nothing. The sphere radius is used as given and is not
// scaled by the matrix.
void DebugGraphics::RenderSpline(const Spline& spline, const Matrix& m, float sphereRadius, int sphereSlices)
{
    int count = spline.GetNumVertices();
    for (int k = 0; k + 1 < count; ++k)
    {
        Vector p, q;
        Math::Transform(&p, spline.GetVertex(k), m);
        RenderSphere(p, sphereRadius, sphereSlices);
        Vector next = Math::ZeroVector;
        // The end is evaluated at parameter 1 of segment k instead of being read from vertex k +
        // 1, so the drawing shows where the interpolation really arrives.
        spline.InterpolatePointSegment(k, 1.0f, &next);
        Math::Transform(&q, next, m);
        RenderVector(p, q);
        RenderSphere(q, sphereRadius, sphereSlices);
    }
}

// Draws a volume centred on the origin of the matrix. Width, height and depth are full sizes; the
// round shapes take their radius from the width and do not use the depth. A shape without a case
// draws nothing.
void DebugGraphics::RenderVolume(const Volume& volume, const Matrix& m)
{
    float w = volume.GetWidth();
    float h = volume.GetHeight();
    float d = volume.GetDepth();
    switch (volume.GetShape())
    {
    case ShapeType_Cube:
    case ShapeType_Box:
        RenderBox(Math::ZeroVector, Vector(w * 0.5f, h * 0.5f, d * 0.5f), &m);
        break;
    case ShapeType_Sphere:
    {
        // Eight upright ovals, 22.5 degrees apart. Half a turn is enough, because each oval
        // already covers both sides of the y axis. If width and height differ, the result is an
        // ellipsoid.
        for (int i = 0; i < 8; ++i)
        {
            Matrix rotation, frame;
            Math::RotationY(&rotation, Math::PI * static_cast<float>(i) / 8.0f);
            Math::Multiply(&frame, rotation, m);
            RenderOval(w * 0.5f, h * 0.5f, 30, frame);
        }
        Matrix rotation, p;
        // RenderCircle draws in the xy plane, so a quarter turn about x lays the rings flat. An
        // offset along z, applied before that turn, then becomes a height along the volume's y
        // axis.
        Math::RotationX(&rotation, Math::PI * 0.5f);
        Math::Multiply(&p, rotation, m);
        // Steps of 20 degrees from pole to pole. The loop runs from 20 to 160 degrees and skips
        // the poles, where the ring would have no radius. With width and height 2, the first ring
        // has height 0.94 and radius 0.34.
        float step = Math::PI / 9.0f;
        for (int i = 1; i <= 8; ++i)
        {
            float angle = step * static_cast<float>(i);
            Matrix offset(Vector(0.0f, 0.0f, h * 0.5f * Math::Cos(angle))), frame;
            Math::Multiply(&frame, offset, p);
            RenderCircle(w * 0.5f * Math::Sin(angle), 30, frame);
        }
        break;
    }
    case ShapeType_Capsule:
    case ShapeType_Cylinder:
    {
        float r = w * 0.5f;
        int sides = 12;
        if (volume.GetShape() == ShapeType_Capsule)
        {
            Vector top, bottom;
            // The cap spheres are centred on the ends of the height, so a capsule reaches a radius
            // further at each end: height 4 and width 2 make 6 in all. Only the centres go through
            // the matrix, so the rings inside the spheres stay aligned to the world axes.
            Math::Transform(&top, Vector(0.0f, h * 0.5f, 0.0f), m);
            Math::Transform(&bottom, Vector(0.0f, -h * 0.5f, 0.0f), m);
            RenderSphere(top, r, 6);
            RenderSphere(bottom, r, 6);
        }
        else
        {
            sides = 20;
            for (float y : {h * 0.5f, -h * 0.5f})
            {
                Matrix cap, frame;
                Math::RotationX(&cap, Math::PI * 0.5f);
                // Set after the rotation, so the quarter turn lays the cap flat without also
                // swinging its y offset round to the z axis.
                cap.SetTranslation(Vector(0.0f, y, 0.0f));
                Math::Multiply(&frame, cap, m);
                RenderCircle(r, 30, frame);
            }
        }
        for (int i = 0; i < sides; ++i)
        {
            // Spaces the side lines evenly round the y axis: 30 degrees apart for the 12 of a
            // capsule, 18 for the 20 of a cylinder.
            float a = static_cast<float>(i) * Math::TwoPI / static_cast<float>(sides) - Math::PI;
            Vector top, bottom;
            Math::Transform(&top, Vector(r * Math::Sin(a), h * 0.5f, r * Math::Cos(a)), m);
            Math::Transform(&bottom, Vector(r * Math::Sin(a), -h * 0.5f, r * Math::Cos(a)), m);
            RenderVector(top, bottom);
        }
        break;
    }
    default:
        break;
    }
}

// Three crossing lines along the world axes. Size is the full length of each line, so it reaches
// half of that to either side of the centre.
void DebugGraphics::RenderMarker(const Vector& center, float size)
{
    float half = size * 0.5f;
    if (!AddSegment(center - Vector(half, 0.0f, 0.0f), center + Vector(half, 0.0f, 0.0f)))
        return;
    if (!AddSegment(center - Vector(0.0f, half, 0.0f), center + Vector(0.0f, half, 0.0f)))
        return;
    AddSegment(center - Vector(0.0f, 0.0f, half), center + Vector(0.0f, 0.0f, half));
}

// Grid centred on a point, in the plane perpendicular to the normal. Width is measured along the
// axis in steps of spacingA, and height along the cross product of normal and axis in steps of
// spacingB.
void DebugGraphics::RenderGrid(float width, float height, int spacingA, int spacingB, const Vector& center,
                               const Vector& normal, const Vector& axis)
{
    // A zero spacing would never reach the far edge.
    if (spacingA <= 0 || spacingB <= 0)
        return;
    // The axis should be perpendicular to the normal. The cross product is not normalised, so any
    // other angle shortens the height direction, and a parallel axis reduces it to zero.
    Vector u, v, n;
    Math::Normalize(&u, normal);
    Math::Normalize(&v, axis);
    Math::CrossProduct(&n, u, v);
    float a = static_cast<float>(spacingA);
    float b = static_cast<float>(spacingB);
    // The extra 1 gives the far edge its line: width 10 with spacing 5 draws at 5, 0 and -5. If
    // the spacing does not divide the width, the last line lies past the edge: width 12 draws at
    // 6, 1, -4 and -9.
    for (int f = 0; static_cast<float>(f) < width / a + 1.0f; ++f)
    {
        Vector across = center + v * (width * 0.5f - a * static_cast<float>(f));
        if (!AddSegment(across - n * (height * 0.5f), across + n * (height * 0.5f)))
            return;
    }
    // The same walk along the height, with lines that span the width.
    for (int f = 0; static_cast<float>(f) < height / b + 1.0f; ++f)
    {
        Vector along = center + n * (height * 0.5f - b * static_cast<float>(f));
        if (!AddSegment(along + v * (width * 0.5f), along - v * (width * 0.5f)))
            return;
    }
}

// Writes text as line segments, starting with the lower left corner of the first glyph at the
// position. A matrix supplies only the directions: the position is not transformed by it, and pUp
// and pRight are then ignored. Line breaks have no special meaning and are drawn as glyphs on the
// same line.
void DebugGraphics::RenderLabel(const Vector& position, const char* text, float size, const Matrix* pMatrix,
                                const Vector* pUp, const Vector* pRight)
{
    if (!text)
        return;
    Vector up, right;
    if (pMatrix)
    {
        up = pMatrix->GetUp();
        Math::CrossProduct(&right, pMatrix->GetUp(), pMatrix->GetLook());
        // Marks right as a direction, which has a w of 0, since multiples of it are added to
        // positions below.
        right.SetW(0.0f);
    }
    else
    {
        // Each direction falls back on its own, so a caller may give just one. By default the text
        // runs along world z and stands upright on y.
        right = pRight ? *pRight : Math::ZVector;
        up = pUp ? *pUp : Math::YVector;
    }

    Vector cursor = position;
    float half = 0.5f * size;
    // Read as unsigned so that bytes from 0x80 up index the second half of the 256-entry table; as
    // signed characters they would be negative indices.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        const DebugChar& glyph = DebugChars[*p];
        for (int s = 0; s < glyph.Count; ++s)
        {
            // Each stroke is a pair of grid points, scaled to a box half as wide as it is high.
            // For 'L' the pairs are 0 to 12 and 12 to 14: down the left side, then along the
            // baseline.
            int i0 = glyph.LineIndices[2 * s];
            int i1 = glyph.LineIndices[2 * s + 1];
            Vector start = cursor + right * (DebugCharX[i0] * half) + up * (DebugCharY[i0] * size);
            Vector end = cursor + right * (DebugCharX[i1] * half) + up * (DebugCharY[i1] * size);
            // A dot has both ends on one point and would have no length, so its end is moved
            // slightly up and to the right. At size 2 that is 0.2 up and 0.1 across.
            if (i0 == i1)
                end = end + up * (size * 0.1f) + right * (half * 0.1f);
            if (!AddSegment(start, end))
                return;
        }
        // Advances by one and a half glyph widths, which leaves half a width as a gap: at size 2
        // the glyphs are 1 wide and 1.5 apart. A space has no strokes but still advances.
        cursor = cursor + right * (half * 1.5f);
    }
}

// Queues a screen image in the current set, in call order. Images have their own limit, separate
// from the vertices, and are dropped once it is reached or while there is no array.
void DebugGraphics::RenderTexture(int x, int y, int width, int height, ResourceHandle* pTexture)
{
    Graphics& graphics = m_Graphics[m_CurrentGraphics];
    if (!graphics.m_pImages || graphics.m_CurrentImageIndex >= MAX_IMAGES)
        return;
    DebugGraphicsImage& image = graphics.m_pImages[graphics.m_CurrentImageIndex++];
    image.x = x;
    image.y = y;
    image.width = width;
    image.height = height;
    // Just the pointer is stored and no reference is taken here, so the handle has to stay valid
    // for as long as this set may still be read.
    image.pAssetHandle = pTexture;
}
