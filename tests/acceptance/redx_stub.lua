-- A stand-in for REDCINE-X's REDX table: records what a script asks of it and prints the calls,
-- each ended by a NUL byte ("bin <path>", "timeline <path>", then "shown <count>").
local calls = {}
local shown = 0

REDX = {}
function REDX.clip(path)
    return { path = path }
end
function REDX.active_bin()
    return { addClip = function(_, clip) calls[#calls + 1] = "bin " .. clip.path end }
end
function REDX.timeline()
    return { addClip = function(_, clip) calls[#calls + 1] = "timeline " .. clip.path end }
end
function REDX.timeline_win()
    return { setTimeLine = function(_, _) shown = shown + 1 end }
end

dofile(arg[1])
for _, call in ipairs(calls) do
    io.write(call, "\0")
end
io.write("shown ", shown, "\0")
