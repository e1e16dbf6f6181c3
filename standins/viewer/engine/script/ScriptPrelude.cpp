/*
 * Gives a script realm the VRML field types lazily. DeferPrelude puts a configurable,
 * non-enumerable getter/setter placeholder on the global object for each prelude name. The first
 * read or write of one runs EnsurePrelude, which loads the prelude function from bytecode compiled
 * once per process by PreludeBytecode. It calls that function with the global object and an object
 * of native helpers. The prelude swaps the placeholders for the real constructors and returns
 * them, with the node wrapper, to PrepareValueTypes. EnsurePrelude does nothing once
 * objects.Wrapper() is set.
 */
#include "ScriptPrelude.h"

#include <cstring>

namespace standin {

namespace {

// A hidden symbol, so script code cannot read or overwrite the pointer kept under it in the
// realm's global stash.
constexpr const char kObjectsKey[] = DUK_HIDDEN_SYMBOL("preludeObjects");

// The global names the prelude defines.
constexpr const char* kPreludeNames[] = {
    "SFVec2f", "SFVec3f", "SFColor",  "SFRotation", "SFImage", "SFNode",  "MFInt32",    "MFColor",
    "MFFloat", "MFNode",  "MFString", "MFTime",     "MFVec2f", "MFVec3f", "MFRotation",
};

// Finds the ScriptObjects that DeferPrelude stored for this realm; a realm made with its own
// global environment has a stash of its own, so each realm reaches its own table. DeferPrelude
// must have run in this context first, or there is no pointer to dereference.
ScriptObjects& ObjectsOfRealm(duk_context* pContext) {
    duk_push_global_stash(pContext);
    duk_get_prop_string(pContext, -1, kObjectsKey);
    auto* pObjects = static_cast<ScriptObjects*>(duk_get_pointer(pContext, -1));
    duk_pop_2(pContext);
    return *pObjects;
}

// A placeholder's getter (the name it is read by comes as the argument) and setter (the value,
// then the name): the prelude runs, and the name is read or assigned as the script asked.
duk_ret_t GetDeferred(duk_context* pContext) {
    // The prelude must run before the read: it replaces this accessor with a data property, so the
    // read below gets the constructor (or the script's own value) rather than calling this getter
    // again.
    EnsurePrelude(pContext, ObjectsOfRealm(pContext));
    duk_push_global_object(pContext);
    duk_dup(pContext, 0);
    duk_get_prop(pContext, -2);
    return 1;
}

// Same order as the getter: once the prelude has turned the name into a writable data property,
// global[name] = value stores the script's value over the constructor instead of re-entering this
// setter.
duk_ret_t SetDeferred(duk_context* pContext) {
    EnsurePrelude(pContext, ObjectsOfRealm(pContext));
    duk_push_global_object(pContext);
    duk_dup(pContext, 1);
    duk_dup(pContext, 0);
    duk_put_prop(pContext, -3);
    return 0;
}

} // namespace

// Runs once in a script's realm, when the script or the engine first needs a field object type,
// as a function of the global object and the native helpers. It defines the field object types,
// whose prototypes the engine gives the values it hands a script, and returns them with the
// function that wraps a node. A global name the script declared for itself stays the script's.
// The engine reads values back by index (x is [0], angle is [3], and so on).
const char kScriptPrelude[] = R"js((function (global, native) {
'use strict';

var types = Object.create(null);
function define(name, ctor, proto) {
    types[name] = ctor;
    var own = Object.getOwnPropertyDescriptor(global, name);
    if (!own || own.configurable)
        Object.defineProperty(global, name, {value: ctor, writable: true, configurable: true});
    if (proto)
        ctor.prototype = Object.create(proto);
    Object.defineProperty(ctor.prototype, 'constructor', {value: ctor, writable: true});
}
function number(v) {
    return v === undefined ? 0 : +v;
}
function named(ctor, names) {
    names.forEach(function (name, i) {
        Object.defineProperty(ctor.prototype, name, {
            get: function () { return this[i]; },
            set: function (v) { this[i] = +v; },
        });
    });
}
function text(parts) {
    return parts.join(' ');
}
function components(self, n) {
    var parts = [];
    for (var i = 0; i < n; ++i)
        parts.push(String(self[i]));
    return text(parts);
}

function SFVec2f(x, y) {
    if (!(this instanceof SFVec2f))
        return new SFVec2f(x, y);
    this[0] = number(x);
    this[1] = number(y);
}
define('SFVec2f', SFVec2f);
named(SFVec2f, ['x', 'y']);
SFVec2f.prototype.add = function (v) { return new SFVec2f(this[0] + v[0], this[1] + v[1]); };
SFVec2f.prototype.subtract = function (v) { return new SFVec2f(this[0] - v[0], this[1] - v[1]); };
SFVec2f.prototype.multiply = function (s) { return new SFVec2f(this[0] * s, this[1] * s); };
SFVec2f.prototype.divide = function (s) { return new SFVec2f(this[0] / s, this[1] / s); };
SFVec2f.prototype.negate = function () { return new SFVec2f(-this[0], -this[1]); };
SFVec2f.prototype.dot = function (v) { return this[0] * v[0] + this[1] * v[1]; };
SFVec2f.prototype.length = function () { return Math.sqrt(this.dot(this)); };
SFVec2f.prototype.normalize = function () {
    var l = this.length();
    return l > 0 ? this.divide(l) : new SFVec2f(0, 0);
};
SFVec2f.prototype.toString = function () { return components(this, 2); };

function SFVec3f(x, y, z) {
    if (!(this instanceof SFVec3f))
        return new SFVec3f(x, y, z);
    this[0] = number(x);
    this[1] = number(y);
    this[2] = number(z);
}
define('SFVec3f', SFVec3f);
named(SFVec3f, ['x', 'y', 'z']);
SFVec3f.prototype.add = function (v) {
    return new SFVec3f(this[0] + v[0], this[1] + v[1], this[2] + v[2]);
};
SFVec3f.prototype.subtract = function (v) {
    return new SFVec3f(this[0] - v[0], this[1] - v[1], this[2] - v[2]);
};
SFVec3f.prototype.multiply = function (s) {
    return new SFVec3f(this[0] * s, this[1] * s, this[2] * s);
};
SFVec3f.prototype.divide = function (s) {
    return new SFVec3f(this[0] / s, this[1] / s, this[2] / s);
};
SFVec3f.prototype.negate = function () { return new SFVec3f(-this[0], -this[1], -this[2]); };
SFVec3f.prototype.dot = function (v) {
    return this[0] * v[0] + this[1] * v[1] + this[2] * v[2];
};
SFVec3f.prototype.cross = function (v) {
    return new SFVec3f(this[1] * v[2] - this[2] * v[1], this[2] * v[0] - this[0] * v[2],
                       this[0] * v[1] - this[1] * v[0]);
};
SFVec3f.prototype.length = function () { return Math.sqrt(this.dot(this)); };
SFVec3f.prototype.normalize = function () {
    var l = this.length();
    return l > 0 ? this.divide(l) : new SFVec3f(0, 0, 0);
};
SFVec3f.prototype.toString = function () { return components(this, 3); };

function SFColor(r, g, b) {
    if (!(this instanceof SFColor))
        return new SFColor(r, g, b);
    this[0] = number(r);
    this[1] = number(g);
    this[2] = number(b);
}
define('SFColor', SFColor);
named(SFColor, ['r', 'g', 'b']);
// Hue in degrees from 0 to 360, saturation and value from 0 to 1.
SFColor.prototype.setHSV = function (h, s, v) {
    h = ((+h % 360) + 360) % 360 / 60;
    var i = Math.floor(h), f = h - i;
    var p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    var rgb = [[v, t, p], [q, v, p], [p, v, t], [p, q, v], [t, p, v], [v, p, q]][i % 6];
    this[0] = rgb[0];
    this[1] = rgb[1];
    this[2] = rgb[2];
};
SFColor.prototype.getHSV = function () {
    var r = this[0], g = this[1], b = this[2];
    var max = Math.max(r, g, b), min = Math.min(r, g, b), d = max - min;
    var h = 0;
    if (d > 0) {
        if (max === r)
            h = ((g - b) / d + 6) % 6;
        else if (max === g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
    }
    return [h * 60, max > 0 ? d / max : 0, max];
};
SFColor.prototype.toString = function () { return components(this, 3); };

// Rotations as unit quaternions [x, y, z, w] for multiply, multVec and slerp.
function quaternion(r) {
    var l = Math.sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    if (!(l > 0))
        return [0, 0, 0, 1];
    var s = Math.sin(r[3] / 2) / l;
    return [r[0] * s, r[1] * s, r[2] * s, Math.cos(r[3] / 2)];
}
function fromQuaternion(q) {
    var w = Math.max(-1, Math.min(1, q[3]));
    var s = Math.sqrt(1 - w * w);
    if (s < 1e-9)
        return new SFRotation(0, 0, 1, 0);
    return new SFRotation(q[0] / s, q[1] / s, q[2] / s, 2 * Math.acos(w));
}
function product(a, b) {
    return [a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]];
}

// SFRotation(x, y, z, angle), SFRotation(axis, angle), or SFRotation(fromVector, toVector):
// the rotation that turns the one into the other.
function SFRotation(a, b, c, d) {
    if (!(this instanceof SFRotation))
        return new SFRotation(a, b, c, d);
    if (a instanceof SFVec3f && b instanceof SFVec3f) {
        var from = a.normalize(), to = b.normalize();
        var axis = from.cross(to);
        var angle = Math.acos(Math.max(-1, Math.min(1, from.dot(to))));
        if (axis.length() < 1e-9) {
            // Parallel or opposite: any axis at right angles serves.
            axis = from.cross(new SFVec3f(1, 0, 0));
            if (axis.length() < 1e-9)
                axis = from.cross(new SFVec3f(0, 1, 0));
        }
        axis = axis.normalize();
        a = axis[0]; b = axis[1]; c = axis[2]; d = angle;
    } else if (a instanceof SFVec3f) {
        d = b; c = a[2]; b = a[1]; a = a[0];
    } else if (a === undefined) {
        c = 1;
    }
    this[0] = number(a);
    this[1] = number(b);
    this[2] = number(c);
    this[3] = number(d);
}
define('SFRotation', SFRotation);
named(SFRotation, ['x', 'y', 'z', 'angle']);
SFRotation.prototype.getAxis = function () { return new SFVec3f(this[0], this[1], this[2]); };
SFRotation.prototype.setAxis = function (v) {
    this[0] = v[0];
    this[1] = v[1];
    this[2] = v[2];
};
SFRotation.prototype.inverse = function () {
    return new SFRotation(this[0], this[1], this[2], -this[3]);
};
// This rotation followed by r.
SFRotation.prototype.multiply = function (r) {
    return fromQuaternion(product(quaternion(r), quaternion(this)));
};
SFRotation.prototype.multVec = function (v) {
    var q = quaternion(this);
    var p = product(product(q, [v[0], v[1], v[2], 0]), [-q[0], -q[1], -q[2], q[3]]);
    return new SFVec3f(p[0], p[1], p[2]);
};
SFRotation.prototype.slerp = function (dest, t) {
    var a = quaternion(this), b = quaternion(dest);
    var cos = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    if (cos < 0) {
        cos = -cos;
        b = [-b[0], -b[1], -b[2], -b[3]];
    }
    var k0 = 1 - t, k1 = t;
    if (cos < 0.9999) {
        var omega = Math.acos(cos), sin = Math.sin(omega);
        k0 = Math.sin((1 - t) * omega) / sin;
        k1 = Math.sin(t * omega) / sin;
    }
    return fromQuaternion([k0 * a[0] + k1 * b[0], k0 * a[1] + k1 * b[1],
                           k0 * a[2] + k1 * b[2], k0 * a[3] + k1 * b[3]]);
};
SFRotation.prototype.toString = function () { return components(this, 4); };

function SFImage(width, height, comp, pixels) {
    if (!(this instanceof SFImage))
        return new SFImage(width, height, comp, pixels);
    this.x = number(width) | 0;
    this.y = number(height) | 0;
    this.comp = number(comp) | 0;
    this.array = MFInt32.apply(null, pixels ? Array.prototype.slice.call(pixels) : []);
}
define('SFImage', SFImage);
SFImage.prototype.toString = function () {
    return text([this.x, this.y, this.comp].concat(Array.prototype.slice.call(this.array)));
};

// A node: reads give its fields, exposedFields and eventOuts; writes send an event to its
// eventIn when the Script's directOutput is TRUE.
function SFNode(vrml) {
    var nodes = global.Browser.createVrmlFromString(String(vrml));
    if (nodes.length < 1)
        throw new Error('SFNode: the text holds no node');
    return nodes[0];
}
define('SFNode', SFNode);
SFNode.prototype.toString = function () { return native.nodeText(this); };
var nodeHandler = {
    get: function (target, key) {
        if (typeof key !== 'string' || key in SFNode.prototype)
            return target[key];
        return native.nodeGet(target, key);
    },
    set: function (target, key, value) {
        if (typeof key !== 'string')
            return false;
        native.nodeSet(target, key, value);
        return true;
    },
};
function node(target) {
    return new Proxy(target, nodeHandler);
}

// Multi-valued types are arrays of their single-valued elements: length, indexing and length
// assignment are the array's own.
function list(name, element) {
    function MF() {
        var a = [];
        for (var i = 0; i < arguments.length; ++i)
            a.push(element ? element(arguments[i]) : arguments[i]);
        Object.setPrototypeOf(a, MF.prototype);
        return a;
    }
    define(name, MF, Array.prototype);
    MF.prototype.toString = function () {
        return '[' + Array.prototype.map.call(this, String).join(', ') + ']';
    };
    return MF;
}
var MFInt32 = list('MFInt32', function (v) { return number(v) | 0; });
list('MFColor');
list('MFFloat', number);
list('MFNode');
list('MFRotation');
list('MFString', String);
list('MFTime', number);
list('MFVec2f');
list('MFVec3f');
return {node: node, types: types};
}))js";

// Installs the placeholders without running any script code, so making a realm costs no prelude
// until one of the names is touched.
void DeferPrelude(duk_context* pContext, ScriptObjects& objects,
                  const duk_function_list_entry* pNatives) {
    // The natives are only bound when the prelude actually runs, so they are kept here until then.
    // The stash holds a raw pointer, so objects must stay where it is as long as the realm can
    // call the placeholders.
    objects.m_pNatives = pNatives;
    duk_push_global_stash(pContext);
    duk_push_pointer(pContext, &objects);
    duk_put_prop_string(pContext, -2, kObjectsKey);
    duk_pop(pContext);
    // Stack is now [global, getter, setter]; each pass pushes name, getter and setter, so the
    // global object sits at -6 for duk_def_prop, which pops those three again. For example, after
    // the push of "SFVec2f" and the two dups the stack is [global, get, set, "SFVec2f", get, set].
    duk_push_global_object(pContext);
    duk_push_c_function(pContext, GetDeferred, 1);
    duk_push_c_function(pContext, SetDeferred, 2);
    for (const char* pszName : kPreludeNames) {
        duk_push_string(pContext, pszName);
        duk_dup(pContext, -3);
        duk_dup(pContext, -3);
        // Configurable, so that the prelude's define() may replace the accessor with a data
        // property. A script's own global var declaration makes the property non-configurable,
        // which define() then leaves alone.
        duk_def_prop(pContext, -6,
                     DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER |
                         DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_CLEAR_ENUMERABLE);
    }
    // Drops the global object and the two shared functions pushed before the loop.
    duk_pop_3(pContext);
}

// Unprotected: an error from loading or running the prelude is thrown on to whatever protected
// call encloses this one, and Wrapper() stays unset, so a later call tries again.
void EnsurePrelude(duk_context* pContext, ScriptObjects& objects) {
    // Wrapper() is what marks the prelude as having run in this realm, so repeated placeholder
    // hits and engine requests load it only once.
    if (objects.Wrapper())
        return;
    // Loading from bytecode gives every realm its own fresh function and objects from it without
    // compiling the source again in each realm.
    const std::string& prelude = PreludeBytecode();
    // duk_load_function takes its input from a buffer on the stack, so the bytes are copied into a
    // fixed buffer first; the load replaces the buffer with the function.
    std::memcpy(duk_push_fixed_buffer(pContext, prelude.size()), prelude.data(), prelude.size());
    duk_load_function(pContext);
    duk_push_global_object(pContext);
    // The second argument, the prelude's native parameter: a plain object carrying the functions
    // from the list DeferPrelude kept.
    duk_push_object(pContext);
    duk_put_function_list(pContext, -1, objects.m_pNatives);
    // Stack is [function, global, natives]; the call leaves the prelude's returned {node, types}
    // object in their place, at -1.
    duk_call(pContext, 2);
    PrepareValueTypes(pContext, -1, objects);
    // Pops the returned object once PrepareValueTypes has read it.
    duk_pop(pContext);
}

// Compiles the prelude once for the whole process; a function-local static is initialized once,
// even when several threads get here first together.
const std::string& PreludeBytecode() {
    static const std::string bytecode = [] {
        std::string bytes;
        // A throwaway heap with Duktape's default allocator, so the compile draws on no realm's
        // budget nor the shared one, and runs under no deadline.
        duk_context* pContext = duk_create_heap_default();
        if (!pContext)
            return bytes;
        // Protected so that a compile error is caught here. bytes is then left empty instead of
        // the error ending the process through the fatal handler.
        duk_safe_call(
            pContext,
            [](duk_context* pCompiling, void* pBytes) -> duk_ret_t {
                // kScriptPrelude is a parenthesized function expression, so evaluating it leaves
                // that function object, not a call of it, on the stack.
                duk_eval_string(pCompiling, kScriptPrelude);
                // Replaces the function on the stack with a buffer holding its bytecode, which is
                // then copied out as a string.
                duk_dump_function(pCompiling);
                duk_size_t nBytes = 0;
                const void* pData = duk_get_buffer(pCompiling, -1, &nBytes);
                static_cast<std::string*>(pBytes)->assign(static_cast<const char*>(pData), nBytes);
                return 0;
            },
            &bytes, 0, 1);
        // The copy in bytes outlives the heap, so the compiling heap can go at once.
        duk_destroy_heap(pContext);
        return bytes;
    }();
    return bytecode;
}

} // namespace standin
