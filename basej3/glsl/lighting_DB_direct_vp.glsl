// lighting_DB_direct: light-grid lighting with bump mapping: the normal
// comes from the normal map, in tangent space.
// Vertex side: the light direction carried into tangent space
// (tangent, binormal, normal); diffuse and normal-map coordinates.
#version 110

attribute vec2 attr_TexCoord0;
attribute vec2 attr_TexCoord1;
attribute vec3 attr_Tangent;
attribute vec3 attr_Binormal;

uniform vec3 u_LightDir;

varying vec2 var_TexDiffuse;
varying vec2 var_TexNormal;
varying vec3 var_LightDir;

void main()
{
    gl_Position = ftransform();
    var_TexDiffuse = (gl_TextureMatrix[0] * vec4(attr_TexCoord0, 0.0, 1.0)).st;
    var_TexNormal = (gl_TextureMatrix[1] * vec4(attr_TexCoord1, 0.0, 1.0)).st;
    var_LightDir = vec3(dot(attr_Tangent, u_LightDir), dot(attr_Binormal, u_LightDir), dot(gl_Normal, u_LightDir));
}
