-- The sample course's hero, its character script. Each frame it reads what the command script
-- (HeroCommand.lua) took from the hero's player, chooses the state ("Idle", "Walk", "Jump", "Fall",
-- or "Balloon" while the course has it in the balloon form), follows the state machine's link of
-- that name, sets the moving tree's "Move" variable, and moves the hero by one impulse: the
-- character proxy adds no gravity, so walking, jumping and falling are all this script's. The
-- ground is a short ray straight down. Landing on an enemy (its touch with the normal pointing up)
-- sends it "Die"; any other touch of an enemy or its shot knocks the hero back.

-- Tuning (metres, seconds).
HeroWalkSpeed = 3.0         -- along the plane at full stick (m/s)
HeroStickDeadZone = 0.2     -- stick deflection below which the hero stands
HeroJumpSpeed = 7.0         -- upward speed a jump starts with (m/s)
HeroFallAcceleration = 16.0 -- while off the ground (m/s^2)
HeroMaxFallSpeed = 12.0     -- (m/s)
HeroGroundSpeed = 1.0       -- kept pressing down on the ground, so the proxy stays on it (m/s)
HeroGroundRay = 0.9         -- from the hero's centre down to what it stands on (m)
HeroBalloonLift = 6.0       -- impulse on the balloon body for each A press
HeroBalloonPush = 6.0       -- impulse a second along the plane at full stick in the balloon
HeroKnockBackSpeed = 4.0    -- away from what touched it (m/s)
HeroKnockBackLift = 4.0     -- upward with it (m/s)
HeroStompNormal = 0.7       -- a touch whose normal points up more than this is a landing
HeroGroundLayers = "EnvironmentFixed,EnvironmentMovable" -- what the hero stands on

-- The moving tree's input for each state.
HeroMoveOf = {Idle = 0, Walk = 1, Jump = 2, Fall = 2, Balloon = 3}

-- Enemies register here by name (EnemyCharacter.lua), so only their touches count.
CourseEnemies = CourseEnemies or {}
HeroCommands = HeroCommands or {stickX = 0, jump = false, balloon = false}

HeroCharacter = {}

function HeroCharacter:New()
    local object = {}
    setmetatable(object, {__index = HeroCharacter})
    return object
end

function HeroCharacter:Bind(argument)
    -- The engine's own stand-in module, which its tests run the course with, lacks the game's rows.
    if not Engine.CastToEntity then
        return
    end
    self.bound = true
    self.handle = Engine.GetCurrentResourceHandle()
    self.entity = Engine.CastToEntity(self.handle)
    self.state = "Idle"
    self.vx = 0
    self.vy = 0
    self.knockBack = 0
    self.tree = Engine.GetAnimTreeComponent(self.handle, "AnimTreeComponent")
    self.hit = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.hit, "CharHitDetected")
    Engine.ArgSig_AddResourceHandle(self.hit)
    Engine.ArgSig_AddFloat(self.hit)
    Engine.ArgSig_AddVector(self.hit)
    Engine.ArgSig_AddVector(self.hit)
    Engine.AddEventListener(self.handle, self.hit)
    -- Shots are heard on the projectiles' type channel, which names their type.
    self.shot = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.shot, "ProjectileCollision")
    Engine.ArgSig_AddResourceHandle(self.shot)
    Engine.ArgSig_AddString(self.shot)
    Engine.ArgSig_AddResourceHandle(self.shot)
    Engine.ArgSig_AddString(self.shot)
    Engine.ArgSig_AddVector(self.shot)
    Engine.ArgSig_AddVector(self.shot)
    Engine.AddTypeEventListener("ProjectileEntity", self.shot)
    self.position = Engine.Vector()
    self.matrix = Engine.Matrix()
    self.along = Engine.Vector()
    self.hitPoint = Engine.Vector()
    self.hitNormal = Engine.Vector()
    self.down = Engine.Vector(0, -1, 0)
    self.impulse = Engine.new_Impulse()
end

function HeroCharacter:Unbind()
    if not self.bound then
        return
    end
    Engine.RemoveEventListener(self.handle, self.hit)
    Engine.RemoveTypeEventListener("ProjectileEntity", self.shot)
end

-- The state machine once the binding offers it; the hero's own state is the script's either way.
function HeroCharacter:Machine()
    if Engine.CharacterEntity_GetStateMachine then
        return Engine.CharacterEntity_GetStateMachine(Engine.CastToCharacterEntity(self.handle))
    end
    return nil
end

function HeroCharacter:Enter(state)
    if state == self.state then
        return
    end
    self.state = state
    local machine = self:Machine()
    if machine then
        local current = Engine.StateMachineComponent_GetCurrentState(machine)
        local link = current and Engine.StateMachineComponent_GetLink(machine, current, state)
        if link then
            Engine.StateMachineComponent_FollowLink(machine, link)
        end
    end
    self:SetMove()
end

-- The moving tree is started on the first tick: enabling the hero, after its scripts bind, stops
-- every tree it plays.
function HeroCharacter:SetMove()
    if not self.tree then
        return
    end
    if not Engine.AnimTreeComponent_IsAnimTreePlaying(self.tree, "HeroMove") then
        Engine.AnimTreeComponent_StartAnimTree(self.tree, "HeroMove")
    end
    Engine.AnimTreeComponent_SetAnimTreeInt(self.tree, "HeroMove", "Move", HeroMoveOf[self.state])
end

function HeroCharacter:OnGround()
    Engine.Entity_GetPosition(self.entity, self.position)
    return Engine.CastCollisionRay(self.position, self.down, HeroGroundRay, self.hitPoint, self.hitNormal,
                                   HeroGroundLayers) ~= nil
end

-- The direction the plane runs at the hero: the right row of its world matrix, kept level.
function HeroCharacter:Along()
    Engine.Entity_GetWorldMatrix(self.entity, self.matrix)
    Engine.Matrix_GetRow(self.matrix, 0, self.along)
    self.along:SetY(0)
    Engine.Normalize(self.along, self.along)
    return self.along
end

function HeroCharacter:Tick(seconds)
    if not self.bound then
        return
    end
    if seconds <= 0 then
        return
    end
    if not self.started then
        self.started = true
        self:SetMove()
    end
    local stick = HeroCommands.stickX
    if math.abs(stick) < HeroStickDeadZone then
        stick = 0
    end
    if HeroCommands.balloon then
        self:Enter("Balloon")
        self:TickBalloon(seconds, stick)
        return
    end
    local grounded = self.vy <= 0 and self:OnGround()
    if self.knockBack > 0 then
        self.knockBack = self.knockBack - seconds
    else
        self.vx = stick * HeroWalkSpeed
    end
    if grounded then
        if HeroCommands.jump then
            self.vy = HeroJumpSpeed
            self:Enter("Jump")
        else
            self.vy = -HeroGroundSpeed
            if stick ~= 0 then
                self:Enter("Walk")
            else
                self:Enter("Idle")
            end
        end
    else
        self.vy = math.max(self.vy - HeroFallAcceleration * seconds, -HeroMaxFallSpeed)
        if self.vy < 0 then
            self:Enter("Fall")
        end
    end
    local along = self:Along()
    Engine.Impulse_linear_set(self.impulse, Engine.Vector(along:GetX() * self.vx * seconds, self.vy * seconds,
                                                          along:GetZ() * self.vx * seconds))
    Engine.Entity_AddImpulse(self.entity, self.impulse)
end

-- In the balloon the balloon's body carries the hero: A lifts it, the stick pushes it along.
function HeroCharacter:TickBalloon(seconds, stick)
    local body = Engine.GetComponentPhysicsBase(self.handle, "BalloonPhysicsComponent")
    if not body then
        return
    end
    local along = self:Along()
    local push = stick * HeroBalloonPush * seconds
    local lift = 0
    if HeroCommands.jump then
        lift = HeroBalloonLift
    end
    Engine.PhysicsBase_ApplyLinearImpulse(body, Engine.Vector(along:GetX() * push, lift, along:GetZ() * push))
end

-- Back on foot after the balloon: the walk starts from rest.
function HeroCharacter:Land()
    self.vx = 0
    self.vy = 0
    self:Enter("Fall")
end

function HeroCharacter:KnockBack(normal)
    local along = self:Along()
    local side = along:GetX() * normal:GetX() + along:GetZ() * normal:GetZ()
    if side >= 0 then
        self.vx = HeroKnockBackSpeed
    else
        self.vx = -HeroKnockBackSpeed
    end
    self.vy = HeroKnockBackLift
    self.knockBack = 0.4
    self:Enter("Jump")
end

function HeroCharacter:OnEvent(channelName, eventName)
    if not self.bound then
        return
    end
    local args = Engine.GetEventArgList()
    if eventName == "CharHitDetected" then
        local other = Engine.ArgList_GetResourceHandle(args, 0)
        local name = Engine.GetResourceName(other)
        if not CourseEnemies[name] or CourseEnemies[name].dead then
            return
        end
        local normal = Engine.Vector()
        Engine.ArgList_GetVector(args, 3, normal)
        if normal:GetY() > HeroStompNormal then
            CourseEnemies[name].dead = true
            local die = Engine.new_ArgList()
            Engine.ArgList_StartPack(die, "Die")
            Engine.SendEvent(other, die)
            print("SampleCourse: defeated " .. name)
            self.vy = HeroJumpSpeed * 0.5
            self:Enter("Jump")
        else
            self:KnockBack(normal)
        end
    elseif eventName == "ProjectileCollision" then
        if not Engine.IsSameResourceHandle(Engine.ArgList_GetResourceHandle(args, 2), self.handle) then
            return
        end
        print("SampleCourse: hit by " .. Engine.ArgList_GetString(args, 1))
        local normal = Engine.Vector()
        Engine.ArgList_GetVector(args, 5, normal)
        self:KnockBack(normal)
    end
end

function HeroCharacter:Enable(enabled) end
function HeroCharacter:PostTick(seconds) end
function HeroCharacter:Resolve() end
function HeroCharacter:PostResolve() end
