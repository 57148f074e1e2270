// heatHaze: the picture behind the surface, shifted by the surface's
// normal map, so the air seems to shimmer.
// Vertex side: normal-map coordinates (texture 0 through texture matrix 1)
// and the shift's size on screen: deformMagnitude world units at the
// vertex's distance, through the projection (given transposed, so a row
// vector times it is the projection of that vector).
#version 110

attribute vec2 attr_TexCoord0;

uniform float u_DeformMagnitude;
uniform mat4 u_ProjectionMatrixTranspose;

varying vec2 var_TexNormal;
varying float var_DeformScale;

void main()
{
    gl_Position = ftransform();
    var_TexNormal = (gl_TextureMatrix[1] * vec4(attr_TexCoord0, 0.0, 1.0)).st;
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    vec4 shift = vec4(u_DeformMagnitude, 0.0, eye.z, 1.0) * u_ProjectionMatrixTranspose;
    // Half the clip-space offset is the offset in 0..1 screen units.
    var_DeformScale = clamp(0.5 * abs(shift.x / max(shift.w, 1.0)), 0.0, 0.05);
}
