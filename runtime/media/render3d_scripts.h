// The Python bodies of the Blender scripts. The runtime writes a prelude of assignments
// (output_path, source_path, the options) and then one or more of these bodies; Blender
// runs the result in the background. Script errors surface as missing output files and
// as their messages in blender.log.
#pragma once

// Renders a .blend scene through its camera (Blender opened the scene itself).
extern const char kRender3dSceneScript[];
// Imports a VRM avatar (and optionally a VRMA animation), frames it and renders it.
extern const char kRender3dVrmScript[];
// Applies the named expression and renders again.
extern const char kRender3dExpressionBlock[];
// Renders every frame of the animation to the sequence files.
extern const char kRender3dSequenceBlock[];
// Writes the scene facts to info_path.
extern const char kRender3dInfoScript[];
// Appends the avatar's expression names to info_path.
extern const char kRender3dExpressionInfoBlock[];
