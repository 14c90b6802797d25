// The Python bodies of the Blender render and information scripts. Each body follows a
// prelude of plain assignments and prints its progress lines, which land in blender.log.
#include "runtime/media/render3d_scripts.h"

// Holds the Python that Blender runs, as three complete scripts and three blocks that depend on
// names a script has already defined. The expression and sequence blocks need scene,
// ovlnd_armature and the imports of the VRM script; the expression listing needs ovlnd_armature,
// info_path and ovlnd_text from the information script. The sequence block calls
// ovlnd_apply_expression when an expression is named, so the expression block must then come
// before it. Inputs are global variables that must all be assigned beforehand: None means a number
// was not given, an empty string that a name or path was not. Failures raise RuntimeError with a
// readable message.
const char kRender3dSceneScript[] = R"PY(
import math
import sys
print("ORVALINDE RENDER3D: 0 script started", flush=True)
import bpy
from mathutils import Vector
print("ORVALINDE RENDER3D: 1 Python support ready", flush=True)

scene = bpy.context.scene
print("ORVALINDE RENDER3D: 2 scene loaded", flush=True)

if camera_name:
    cam = bpy.data.objects.get(camera_name)
else:
    cam = scene.camera
if cam is None or cam.type != 'CAMERA':
    raise RuntimeError("camera not found or is not a camera")
scene.camera = cam
print("ORVALINDE RENDER3D: 3 camera selected", flush=True)

if frame is not None:
    scene.frame_set(int(frame))
if x is not None:
    cam.location.x = x
if y is not None:
    cam.location.y = y
if z is not None:
    cam.location.z = z
if lookAtX is not None and lookAtY is not None and lookAtZ is not None:
    direction = Vector((lookAtX, lookAtY, lookAtZ)) - cam.location
    if direction.length == 0:
        raise RuntimeError("lookAt position equals camera position")
    cam.rotation_mode = 'XYZ'
    cam.rotation_euler = direction.to_track_quat('-Z', 'Y').to_euler()
else:
    if rx is not None:
        cam.rotation_euler.x = math.radians(rx)
    if ry is not None:
        cam.rotation_euler.y = math.radians(ry)
    if rz is not None:
        cam.rotation_euler.z = math.radians(rz)
print("ORVALINDE RENDER3D: 4 camera setup", flush=True)

if lens is not None:
    cam.data.lens = lens
if width is not None and height is not None:
    scene.render.resolution_x = int(width)
    scene.render.resolution_y = int(height)
scene.render.image_settings.file_format = 'PNG'
scene.render.image_settings.color_mode = 'RGBA'
scene.render.filepath = output_path
print("ORVALINDE RENDER3D: 5 render setup", flush=True)

print("ORVALINDE RENDER3D: 6 before render", flush=True)
bpy.ops.render.render(write_still=True)
print("ORVALINDE RENDER3D: 7 after render", flush=True)
)PY";

const char kRender3dVrmScript[] = R"PY(
import math
import sys
print("ORVALINDE RENDER3D VRM: 0 script started", flush=True)
import bpy
from mathutils import Vector
print("ORVALINDE RENDER3D VRM: 1 Python support ready", flush=True)


def ovlnd_operator(module, name, missing):
    try:
        return getattr(module, name)
    except AttributeError as error:
        print(error, flush=True)
        raise RuntimeError(missing)


def ovlnd_call(operator, missing, **arguments):
    try:
        return operator(**arguments)
    except AttributeError as error:
        print(error, flush=True)
        raise RuntimeError(missing)


def ovlnd_look_at(obj, point):
    direction = Vector(point) - obj.location
    if direction.length == 0:
        raise RuntimeError("lookAt position equals camera position")
    obj.rotation_mode = 'XYZ'
    obj.rotation_euler = direction.to_track_quat('-Z', 'Y').to_euler()


scene = bpy.context.scene
for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj, do_unlink=True)

print("ORVALINDE RENDER3D VRM: 2 importing VRM", flush=True)
vrm_missing = "VRM Add-on for Blender is not installed or enabled"
result = ovlnd_call(ovlnd_operator(bpy.ops.import_scene, "vrm", vrm_missing), vrm_missing, filepath=source_path)
if 'FINISHED' not in result:
    raise RuntimeError("VRM import did not finish successfully")
armatures = [o for o in scene.objects if o.type == 'ARMATURE']
if not armatures:
    raise RuntimeError("VRM import contains no armature")
ovlnd_armature = armatures[0]

if vrma_path:
    print("ORVALINDE RENDER3D VRM: 3 importing VRMA", flush=True)
    vrma_missing = "VRM Animation import is unavailable; update or enable VRM Add-on for Blender"
    bpy.context.view_layer.objects.active = ovlnd_armature
    result = ovlnd_call(ovlnd_operator(bpy.ops.import_scene, "vrma", vrma_missing), vrma_missing,
                        filepath=vrma_path)
    if 'FINISHED' not in result:
        raise RuntimeError("VRMA import did not finish successfully")

if frame is not None:
    scene.frame_set(int(frame))
elif vrma_path:
    scene.frame_set(1)
print("ORVALINDE RENDER3D VRM: 4 pose ready", flush=True)

depsgraph = bpy.context.evaluated_depsgraph_get()
corners = []
for obj in scene.objects:
    if obj.type != 'MESH' or obj.hide_render:
        continue
    evaluated = obj.evaluated_get(depsgraph)
    for corner in evaluated.bound_box:
        corners.append(evaluated.matrix_world @ Vector(corner))
if not corners:
    raise RuntimeError("VRM import contains no renderable mesh")
low = Vector((min(c.x for c in corners), min(c.y for c in corners), min(c.z for c in corners)))
high = Vector((max(c.x for c in corners), max(c.y for c in corners), max(c.z for c in corners)))
center = (low + high) / 2
model_height = max(high.z - low.z, 0.01)
model_depth = max(high.y - low.y, 0.1 * model_height)
target = Vector((center.x, center.y, low.z + 0.53 * model_height))

scene.render.resolution_x = int(width) if width is not None else 640
scene.render.resolution_y = int(height) if height is not None else 640
scene.render.resolution_percentage = 100

camera_data = bpy.data.cameras.new("ORVALINDE_VRM_Camera")
camera_data.lens = lens if lens is not None else 50.0
camera_data.sensor_fit = 'VERTICAL'
camera = bpy.data.objects.new("ORVALINDE_VRM_Camera", camera_data)
scene.collection.objects.link(camera)
scene.camera = camera
fov = 2 * math.atan(camera_data.sensor_height / (2 * camera_data.lens))
distance = (model_height * 1.30 / 2) / math.tan(fov / 2) + model_depth * 0.55
camera.location = (center.x, low.y - distance, target.z)
if x is not None:
    camera.location.x = x
if y is not None:
    camera.location.y = y
if z is not None:
    camera.location.z = z
if lookAtX is not None and lookAtY is not None and lookAtZ is not None:
    ovlnd_look_at(camera, (lookAtX, lookAtY, lookAtZ))
elif rx is not None or ry is not None or rz is not None:
    camera.rotation_mode = 'XYZ'
    if rx is not None:
        camera.rotation_euler.x = math.radians(rx)
    if ry is not None:
        camera.rotation_euler.y = math.radians(ry)
    if rz is not None:
        camera.rotation_euler.z = math.radians(rz)
else:
    ovlnd_look_at(camera, target)

h = model_height
energy = max(350.0, 450.0 * h * h)
lights = [
    ((center.x - h, low.y - 1.5 * h, high.z + h), energy),
    ((center.x + h, high.y + h, target.z + 0.35 * h), 0.55 * energy),
    ((center.x, low.y - h, low.z + 0.4 * h), 0.35 * energy),
]
for index, (place, power) in enumerate(lights):
    light_data = bpy.data.lights.new("ORVALINDE_VRM_Light%d" % index, 'AREA')
    light_data.shape = 'DISK'
    light_data.size = max(1.25 * h, 0.5)
    light_data.energy = power
    light = bpy.data.objects.new("ORVALINDE_VRM_Light%d" % index, light_data)
    scene.collection.objects.link(light)
    light.location = place
    ovlnd_look_at(light, target)

if scene.world is None:
    scene.world = bpy.data.worlds.new("ORVALINDE_VRM_World")
scene.world.use_nodes = True
background = scene.world.node_tree.nodes.get("Background")
red = backgroundR if backgroundR is not None else 240
green = backgroundG if backgroundG is not None else 240
blue = backgroundB if backgroundB is not None else 240
if background is not None:
    background.inputs[0].default_value = (red / 255.0, green / 255.0, blue / 255.0, 1.0)
    background.inputs[1].default_value = 0.35
alpha = backgroundA if backgroundA is not None else 255
scene.render.film_transparent = alpha == 0
print("ORVALINDE RENDER3D VRM: 5 scene setup", flush=True)

engines = [item.identifier for item in bpy.types.RenderSettings.bl_rna.properties['engine'].enum_items]
scene.render.engine = 'BLENDER_EEVEE_NEXT' if 'BLENDER_EEVEE_NEXT' in engines else 'BLENDER_EEVEE'
try:
    scene.view_settings.view_transform = 'Standard'
except TypeError:
    pass
scene.render.image_settings.file_format = 'PNG'
scene.render.image_settings.color_mode = 'RGBA'
scene.render.filepath = output_path
print("ORVALINDE RENDER3D VRM: 6 before render", flush=True)
bpy.ops.render.render(write_still=True)
print("ORVALINDE RENDER3D VRM: 7 after render", flush=True)
)PY";

// Sets one expression and renders again to the path already in scene.render.filepath, so after the
// VRM script this picture replaces the one without the expression. Names come from the add-on's
// own dictionary if it has one, otherwise from presets with a preview attribute plus the custom
// list. An unknown name fails with the sorted list of available ones. Setting preview only stores
// the value; apply_previews brings it to the model, and the view layer update must follow before
// rendering. That function is tried with context and armature data first, then without arguments
// when a TypeError shows another signature.
const char kRender3dExpressionBlock[] = R"PY(

def ovlnd_expression_map(armature):
    unavailable = "VRM expression API is unavailable; update or enable VRM Add-on for Blender"
    if armature is None or armature.type != 'ARMATURE':
        raise RuntimeError(unavailable)
    extension = getattr(armature.data, "vrm_addon_extension", None)
    expressions = getattr(getattr(extension, "vrm1", None), "expressions", None)
    if expressions is None:
        raise RuntimeError(unavailable)
    mapping = {}
    if hasattr(expressions, "all_name_to_expression_dict"):
        mapping = dict(expressions.all_name_to_expression_dict())
    else:
        preset = getattr(expressions, "preset", None)
        if preset is not None:
            for name in dir(preset):
                value = getattr(preset, name, None)
                if hasattr(value, "preview"):
                    mapping[name] = value
        for custom in getattr(expressions, "custom", []):
            mapping[getattr(custom, "custom_name", "")] = custom
    if not mapping:
        raise RuntimeError(unavailable)
    return mapping


def ovlnd_apply_expression(armature):
    mapping = ovlnd_expression_map(armature)
    if expression_name not in mapping:
        raise RuntimeError("VRM expression not found: " + expression_name + " (available: " +
                           ", ".join(sorted(mapping.keys())) + ")")
    mapping[expression_name].preview = expression_value
    try:
        from io_scene_vrm.editor.vrm1.property_group import Vrm1ExpressionsPropertyGroup as group
        apply_previews = getattr(group, "apply_previews", None)
    except ImportError:
        apply_previews = None
    if apply_previews is None:
        raise RuntimeError("VRM expression preview API is unavailable; update VRM Add-on for Blender")
    try:
        apply_previews(bpy.context, armature.data)
    except TypeError:
        apply_previews()
    bpy.context.view_layer.update()


ovlnd_apply_expression(ovlnd_armature)
bpy.ops.render.render(write_still=True)
)PY";

// Renders one PNG per frame, both ends included. If either end is None, both are taken from the
// actions that have curves, rounded outwards: ranges 0.5 to 30 and 1 to 40.5 give frames 0 to 41,
// so 42 pictures. The expression is applied after each frame_set, because changing the frame
// evaluates the animation anew. Padding is a minimum width: with padding 4, frame 7 ends in
// 0007.png and frame 12345 keeps its five digits. Each file is checked right after its render, so
// the loop stops at the first missing frame instead of leaving an unnoticed gap.
const char kRender3dSequenceBlock[] = R"PY(

import os
print("ORVALINDE RENDER3D VRM: 8 sequence setup", flush=True)
if not vrma_path:
    raise RuntimeError("RENDER3DSEQUENCE requires a VRMA file")
first = sequence_start
last = sequence_end
if first is None or last is None:
    ranges = [a.frame_range for a in bpy.data.actions if len(a.fcurves) > 0]
    if not ranges:
        raise RuntimeError("VRMA import created no animation action")
    first = math.floor(min(r[0] for r in ranges))
    last = math.ceil(max(r[1] for r in ranges))
first = int(first)
last = int(last)
scene.frame_start = first
scene.frame_end = last
if last < first:
    raise RuntimeError("sequence end frame is before start frame")
print("ORVALINDE RENDER3D VRM: 9 before animation render", flush=True)
for number in range(first, last + 1):
    scene.frame_set(number)
    if expression_name:
        ovlnd_apply_expression(ovlnd_armature)
    path = sequence_prefix + str(number).zfill(sequence_padding) + ".png"
    scene.render.filepath = path
    bpy.ops.render.render(write_still=True)
    if not os.path.exists(path):
        raise RuntimeError("Blender did not create frame: " + path)
print("ORVALINDE RENDER3D VRM: 10 after animation render", flush=True)
)PY";

// Writes one key=value line per fact, so line breaks inside values become spaces; otherwise a path
// could split an entry. For a VRM, the actions present before the VRMA import are remembered and
// left out of the frame range; without a VRMA the range is the single frame 1. The 640 by 640 size
// matches the VRM script's default. For a Blender scene the percentage is applied: 1920 by 1080 at
// 50 gives 960 by 540, never below 1. Both end frames count, so 1 to 90 at 30 fps is 90 frames and
// 3 seconds. hasanimation is -1 or 0.
const char kRender3dInfoScript[] = R"PY(
import math
import sys
print("ORVALINDE RENDER3DINFO: 0 script started", flush=True)
import bpy


def ovlnd_text(value):
    return str(value).replace("\r", " ").replace("\n", " ")


def ovlnd_import(operator_name, missing, failed, path):
    try:
        operator = getattr(bpy.ops.import_scene, operator_name)
        result = operator(filepath=path)
    except AttributeError as error:
        print(error, flush=True)
        raise RuntimeError(missing)
    if 'FINISHED' not in result:
        raise RuntimeError(failed)


scene = bpy.context.scene
if is_vrm:
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj, do_unlink=True)
    ovlnd_import("vrm", "VRM Add-on for Blender is not installed or enabled",
                 "VRM import did not finish successfully", source_path)
    armatures = [o for o in scene.objects if o.type == 'ARMATURE']
    if not armatures:
        raise RuntimeError("VRM import contains no armature")
    ovlnd_armature = armatures[0]
    start = 1
    end = 1
    animated = 0
    if vrma_path:
        before = set(bpy.data.actions)
        bpy.context.view_layer.objects.active = ovlnd_armature
        ovlnd_import("vrma", "VRM Animation import is unavailable; update or enable VRM Add-on for Blender",
                     "VRMA import did not finish successfully", vrma_path)
        ranges = [a.frame_range for a in bpy.data.actions if a not in before and len(a.fcurves) > 0]
        if not ranges:
            raise RuntimeError("VRMA import created no animation action")
        start = math.floor(min(r[0] for r in ranges))
        end = math.ceil(max(r[1] for r in ranges))
        animated = -1
    width = 640
    height = 640
    kind = "VRM"
else:
    ovlnd_armature = None
    start = scene.frame_start
    end = scene.frame_end
    animated = -1 if end > start else 0
    for obj in scene.objects:
        data = obj.animation_data
        if data is not None and (data.action is not None or len(data.nla_tracks) > 0):
            animated = -1
    percent = scene.render.resolution_percentage
    width = max(1, round(scene.render.resolution_x * percent / 100))
    height = max(1, round(scene.render.resolution_y * percent / 100))
    kind = "BLENDER"

fps = scene.render.fps / scene.render.fps_base if scene.render.fps_base != 0 else scene.render.fps
frames = end - start + 1
seconds = frames / fps if fps > 0 else 0.0
entries = [("type", kind), ("path", source_path), ("vrma", vrma_path), ("width", width), ("height", height),
           ("fps", fps), ("start", start), ("end", end), ("framestart", start), ("frameend", end),
           ("frames", frames), ("seconds", seconds), ("hasanimation", animated)]
with open(info_path, "w", encoding="utf-8", newline="\n") as info:
    for key, value in entries:
        info.write(key + "=" + ovlnd_text(value) + "\n")
print("ORVALINDE RENDER3DINFO: 1 completed", flush=True)
)PY";

// Appends to the information file, so it must run after the main script has written and closed it;
// that script opens the file for writing and would wipe these lines. Only a VRM run can succeed:
// otherwise ovlnd_armature is None, the chain of getattr calls ends in None, and the block raises
// an error. The count comes first and numbering starts at 0, so two names give expressionCount=2,
// expression0 and expression1. Without the add-on's dictionary, presets come before custom
// expressions. An empty list is an error, not a count of 0, and the earlier entries stay in the
// file.
const char kRender3dExpressionInfoBlock[] = R"PY(

def ovlnd_expression_names(armature):
    unavailable = "VRM expression API is unavailable; update or enable VRM Add-on for Blender"
    extension = getattr(getattr(armature, "data", None), "vrm_addon_extension", None)
    expressions = getattr(getattr(extension, "vrm1", None), "expressions", None)
    if expressions is None:
        raise RuntimeError(unavailable)
    names = []
    if hasattr(expressions, "all_name_to_expression_dict"):
        names = list(expressions.all_name_to_expression_dict().keys())
    else:
        preset = getattr(expressions, "preset", None)
        if preset is not None:
            names = [n for n in dir(preset) if hasattr(getattr(preset, n, None), "preview")]
        names += [getattr(c, "custom_name", "") for c in getattr(expressions, "custom", [])]
    if not names:
        raise RuntimeError(unavailable)
    return names


ovlnd_names = ovlnd_expression_names(ovlnd_armature)
with open(info_path, "a", encoding="utf-8", newline="\n") as info:
    info.write("expressionCount=" + str(len(ovlnd_names)) + "\n")
    for index, name in enumerate(ovlnd_names):
        info.write("expression" + str(index) + "=" + ovlnd_text(name) + "\n")
)PY";
