-- The game's global values, run once the front end's preload package has loaded; the game ticks
-- them every frame with the frame's seconds.
GlobalVars = {seconds = 0}

function TickGlobalVars(seconds)
    GlobalVars.seconds = GlobalVars.seconds + seconds
end
