// lighting_D_omni: one light's contribution to a surface (drawn additively,
// one pass per light): diffuse x light colour x the two attenuation maps x
// max(N.L, 0).
// Vertex side: the attenuation matrix (texture matrix 1) maps the vertex
// into the light's box, 0..1 on each axis: xy index the XY falloff, z the Z
// falloff.  The light origin is the light's centre in the entity's space.
#version 110

attribute vec2 attr_TexCoord0;

uniform vec3 u_LightOrigin;

varying vec2 var_TexDiffuse;
varying vec3 var_TexAtten;
varying vec3 var_Normal;
varying vec3 var_LightDir;

void main()
{
    gl_Position = ftransform();
    var_TexDiffuse = (gl_TextureMatrix[0] * vec4(attr_TexCoord0, 0.0, 1.0)).st;
    var_TexAtten = (gl_TextureMatrix[1] * gl_Vertex).xyz;
    var_Normal = gl_Normal;
    var_LightDir = u_LightOrigin - gl_Vertex.xyz;
}
