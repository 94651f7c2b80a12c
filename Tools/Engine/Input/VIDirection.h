#pragma once
// Directions as stick deflections and as the short texts of gesture patterns ("L", "IUR", ...), and
// the recogniser of gesture patterns over a history of direction changes.
#include "Tools/Engine/Foundation/ContainerRingBuffer.h"
#include "Tools/Engine/Input/VIRingBufferItems.h"

enum
{
    /// Longest pattern token kept by GetNextToken; its buffer holds this plus the terminator.
    VI_MAX_TOKEN_LENGTH = 15,
    /// Longest direction text with its terminator.
    VI_DIRECTION_TEXT_SIZE = 4,
};

/// The stick direction of a deflection: an axis counts from INPUT_MIN (0.2) on, positive y Up.
/// Left needs x strictly below -0.2; Down takes y = -0.2 itself.
VIDirection ConvertAxisToDir(float x, float y);

/// The value of a direction text ("C", "U", ..., "ODR"), ignoring case; anything else, "INV" and ""
/// included, gives VIDirection_Invalid.
VIDirection StringToDirection(const char* pText);

/// Writes the text of a named direction ("INV" for VIDirection_Invalid) into `pOut`, which holds
/// VI_DIRECTION_TEXT_SIZE bytes; a value that is no named combination writes nothing.
void DirectionToString(VIDirection direction, char* pOut);

/// Copies the source up to the first ',' or its end into `pToken` (VI_MAX_TOKEN_LENGTH + 1 bytes;
/// a longer token keeps its first VI_MAX_TOKEN_LENGTH characters, which name no direction) and
/// returns the position after the ',' or the end of the source.
const char* GetNextToken(const char* pSource, char* pToken);

/// Whether the comma-separated direction texts of `pPattern` occur in order among the direction
/// items stamped within the last `timeSpan` seconds, each as a run of at least `minSamples`
/// consecutive items; the newest item is never examined. A non-zero `exactMatch` needs equal
/// directions, otherwise an item matches when it holds all of the token's bits.
bool RecognizePattern(const ContainerRingBuffer<VIDirectionRingBufferItem>* pHistory, const char* pPattern,
                      float timeSpan, int exactMatch, int minSamples);
