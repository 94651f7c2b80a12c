/*
 * Packs eight independent on/off flags into one 32-bit word, with named setters and tests that go
 * through Set and Has. No flag affects another: forcing an object hidden leaves its visible bit
 * alone, so code that wants the combined answer must test both.
 */
#pragma once
#include "Platform/Console/Types.h"

/// The state bits every resource and component carries.
class ObjectState
{
public:
    // Each value is a separate bit, so flags can be joined with | and cleared one by one.
    enum State
    {
        State_None = 0,
        State_CanTick = 0x1,
        State_CanPauseTick = 0x2,
        State_Enabled = 0x4,
        State_Visible = 0x8,
        State_Running = 0x10,
        State_ForceHidden = 0x20,
        State_ForcePaused = 0x40,
        State_WantsRenderSafeUpdate = 0x80,
    };

    ObjectState() : m_State(State_None) {}
    explicit ObjectState(u32 state) : m_State(state) {}

    u32 GetBits() const { return m_State; }
    // True only if all the given bits are set: with 0x5 stored, Has(0x4) holds but Has(0xC) does
    // not. Has(0) is always true.
    bool Has(u32 bits) const { return (m_State & bits) == bits; }
    // Changes the left operand and returns it, so Tick() | Activate() yields 0x1 | 0x1C = 0x1D.
    ObjectState& operator|(const ObjectState& other)
    {
        m_State |= other.m_State;
        return *this;
    }
    bool operator==(const ObjectState& other) const { return m_State == other.m_State; }

    void SetCanTick(bool on) { Set(State_CanTick, on); }
    bool CanTick() const { return Has(State_CanTick); }
    void SetCanPauseTick(bool on) { Set(State_CanPauseTick, on); }
    bool CanPauseTick() const { return Has(State_CanPauseTick); }
    void SetEnabled(bool on) { Set(State_Enabled, on); }
    bool IsEnabled() const { return Has(State_Enabled); }
    void SetVisible(bool on) { Set(State_Visible, on); }
    bool IsVisible() const { return Has(State_Visible); }
    void SetRunning(bool on) { Set(State_Running, on); }
    bool IsRunning() const { return Has(State_Running); }
    void SetForceHidden(bool on) { Set(State_ForceHidden, on); }
    bool IsForceHidden() const { return Has(State_ForceHidden); }
    void SetForcePaused(bool on) { Set(State_ForcePaused, on); }
    bool IsForcePaused() const { return Has(State_ForcePaused); }
    void SetWantsRenderSafeUpdate(bool on) { Set(State_WantsRenderSafeUpdate, on); }
    bool WantsRenderSafeUpdate() const { return Has(State_WantsRenderSafeUpdate); }

    static ObjectState Tick() { return ObjectState(State_CanTick); }
    static ObjectState Activate() { return ObjectState(State_Enabled | State_Visible | State_Running); }
    static ObjectState Deactivate() { return ObjectState(State_None); }

private:
    // Touches only the given bit: clearing 0x8 in 0x1C leaves 0x14.
    void Set(u32 bit, bool on) { m_State = on ? (m_State | bit) : (m_State & ~bit); }

    u32 m_State;
};
