-- The sample course's enemy, its character script: it walks its roam path back and forth and
-- fires an "EnemyShot" at the hero every "MinOffenseInterval" seconds (its level data) while the
-- hero is within reach. It has no state machine, so it works in PostTick, before its proxy moves.
-- The hero's script sends it "Die" when the hero lands on it; a dead enemy stays down.

-- Tuning (metres, seconds).
EnemyWalkSpeed = 1.0          -- along its roam path (m/s)
EnemyTurnDistance = 0.1       -- how near an end of the path it turns (m)
EnemyOffenseInterval = 2.0    -- used when the level data gives none (s)
EnemyFireReach = 6.0          -- the hero must be this near for a shot (m)
EnemyShotHeight = 0.5         -- above the enemy's centre a shot leaves from (m)

CourseEnemies = CourseEnemies or {}

EnemyCharacter = {}

function EnemyCharacter:New()
    local object = {}
    setmetatable(object, {__index = EnemyCharacter})
    return object
end

function EnemyCharacter:Bind(argument)
    -- The engine's own stand-in module, which its tests run the course with, lacks the game's rows.
    if not Engine.CastToEntity then
        return
    end
    self.bound = true
    self.handle = Engine.GetCurrentResourceHandle()
    self.entity = Engine.CastToEntity(self.handle)
    self.name = Engine.GetResourceName(self.handle)
    CourseEnemies[self.name] = {dead = false}
    self.interval = EnemyOffenseInterval
    if Engine.OffensiveNPCEntity_GetMinOffenseInterval then
        local interval = Engine.OffensiveNPCEntity_GetMinOffenseInterval(Engine.CastToOffensiveNPCEntity(self.handle))
        if interval > 0 then
            self.interval = interval
        end
    end
    self.sinceShot = 0
    self.position = Engine.Vector()
    self.heroPosition = Engine.Vector()
    self.impulse = Engine.new_Impulse()
    self.heading = 1
    -- The roam path's two ends, in the world, from the path entity's spline and its placement.
    self.from = nil
    self.to = nil
end

function EnemyCharacter:Unbind()
    if not self.bound then
        return
    end
    CourseEnemies[self.name] = nil
end

-- The ends of the roam path, read once the path's rows are bound; until then the enemy stands.
function EnemyCharacter:FindPath()
    if self.from or not (Engine.CharacterEntity_GetRoamPath and Engine.AIPathEntity_GetSpline) then
        return self.from ~= nil
    end
    local path = Engine.CharacterEntity_GetRoamPath(Engine.CastToCharacterEntity(self.handle))
    if not path then
        return false
    end
    local spline = Engine.AIPathEntity_GetSpline(Engine.CastToAIPathEntity(path))
    local placement = Engine.Matrix()
    Engine.Entity_GetWorldMatrix(Engine.CastToEntity(path), placement)
    local count = Engine.Spline_GetNumVertices(spline)
    self.from = Engine.Vector()
    self.to = Engine.Vector()
    local vertex = Engine.Vector()
    Engine.Spline_GetVertex(spline, 0, vertex)
    Engine.Transform(self.from, vertex, placement)
    Engine.Spline_GetVertex(spline, count - 1, vertex)
    Engine.Transform(self.to, vertex, placement)
    return true
end

function EnemyCharacter:Walk(seconds)
    if not self:FindPath() then
        return
    end
    Engine.Entity_GetPosition(self.entity, self.position)
    local target = self.to
    if self.heading < 0 then
        target = self.from
    end
    local dx = target:GetX() - self.position:GetX()
    local dz = target:GetZ() - self.position:GetZ()
    local distance = math.sqrt(dx * dx + dz * dz)
    if distance < EnemyTurnDistance then
        self.heading = -self.heading
        return
    end
    local step = math.min(EnemyWalkSpeed * seconds, distance)
    Engine.Impulse_linear_set(self.impulse, Engine.Vector(dx / distance * step, 0, dz / distance * step))
    Engine.Entity_AddImpulse(self.entity, self.impulse)
end

function EnemyCharacter:Fire()
    local hero = Engine.ResourceSystem_GetHandleByName(Engine.GetResourceSystem(), "PLIB_Character")
    if not hero then
        return
    end
    Engine.Entity_GetPosition(Engine.CastToEntity(hero), self.heroPosition)
    Engine.Entity_GetPosition(self.entity, self.position)
    local dx = self.heroPosition:GetX() - self.position:GetX()
    local dz = self.heroPosition:GetZ() - self.position:GetZ()
    local distance = math.sqrt(dx * dx + dz * dz)
    local manager = Engine.ResourceSystem_GetHandleByName(Engine.GetResourceSystem(), "ProjectileManager")
    if distance > 0.01 and distance <= EnemyFireReach and manager and Engine.ProjectileManagerEntity_FireProjectile then
        local start = Engine.Vector(self.position:GetX(), self.position:GetY() + EnemyShotHeight, self.position:GetZ())
        local look = Engine.Vector(dx / distance, 0, dz / distance)
        local plane = nil
        if Engine.CharacterEntity_GetTraversalPlane then
            plane = Engine.CharacterEntity_GetTraversalPlane(Engine.CastToCharacterEntity(self.handle))
        end
        Engine.ProjectileManagerEntity_FireProjectile(Engine.CastToProjectileManagerEntity(manager), "EnemyShot",
                                                      start, look, Engine.Vector(0, 1, 0), self.handle, plane)
    end
    if manager then
        Engine.ResourceHandle_Release(manager)
    end
    Engine.ResourceHandle_Release(hero)
end

function EnemyCharacter:PostTick(seconds)
    if not self.bound then
        return
    end
    local record = CourseEnemies[self.name]
    if seconds <= 0 or not record or record.dead then
        return
    end
    self:Walk(seconds)
    self.sinceShot = self.sinceShot + seconds
    if self.sinceShot >= self.interval then
        self.sinceShot = 0
        self:Fire()
    end
end

function EnemyCharacter:Enable(enabled) end
function EnemyCharacter:Tick(seconds) end
function EnemyCharacter:Resolve() end
function EnemyCharacter:PostResolve() end
