// Moves what it is given one unit along every axis.
function set_position(value, time) {
    position_changed = value.add(new SFVec3f(1, 1, 1));
}
