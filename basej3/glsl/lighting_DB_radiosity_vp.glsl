// lighting_DB_radiosity: lightmap lighting with bump mapping, the dominant
// light direction of each lightmap texel read from the deluxe map.
// Vertex side: the tangent frame is passed on (the deluxe directions are in
// the surface's own space and are turned into tangent space per fragment).
#version 110

attribute vec2 attr_TexCoord0;
attribute vec2 attr_TexCoord1;
attribute vec2 attr_TexCoord3;
attribute vec3 attr_Tangent;
attribute vec3 attr_Binormal;

varying vec2 var_TexDiffuse;
varying vec2 var_TexNormal;
varying vec2 var_TexLight;
varying vec3 var_Tangent;
varying vec3 var_Binormal;
varying vec3 var_Normal;

void main()
{
    gl_Position = ftransform();
    var_TexDiffuse = (gl_TextureMatrix[0] * vec4(attr_TexCoord0, 0.0, 1.0)).st;
    var_TexNormal = (gl_TextureMatrix[1] * vec4(attr_TexCoord1, 0.0, 1.0)).st;
    var_TexLight = (gl_TextureMatrix[2] * vec4(attr_TexCoord3, 0.0, 1.0)).st;
    var_Tangent = attr_Tangent;
    var_Binormal = attr_Binormal;
    var_Normal = gl_Normal;
}
