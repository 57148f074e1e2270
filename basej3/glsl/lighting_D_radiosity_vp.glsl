// lighting_D_radiosity: a surface lit by its precomputed lightmap.
// Vertex side: diffuse coordinates (texture 0, matrix 0) and lightmap
// coordinates (texture 3, through texture matrix 1, the lightmap's unit).
#version 110

attribute vec2 attr_TexCoord0;
attribute vec2 attr_TexCoord3;

varying vec2 var_TexDiffuse;
varying vec2 var_TexLight;

void main()
{
    gl_Position = ftransform();
    var_TexDiffuse = (gl_TextureMatrix[0] * vec4(attr_TexCoord0, 0.0, 1.0)).st;
    var_TexLight = (gl_TextureMatrix[1] * vec4(attr_TexCoord3, 0.0, 1.0)).st;
}
