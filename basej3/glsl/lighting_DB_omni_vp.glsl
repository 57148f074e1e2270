// lighting_DB_omni: one light's contribution with bump mapping.
// Vertex side: attenuation coordinates through texture matrix 2 (the light's
// box as 0..1), the direction to the light carried into tangent space.
#version 110

attribute vec2 attr_TexCoord0;
attribute vec2 attr_TexCoord1;
attribute vec3 attr_Tangent;
attribute vec3 attr_Binormal;

uniform vec3 u_LightOrigin;

varying vec2 var_TexDiffuse;
varying vec2 var_TexNormal;
varying vec3 var_TexAtten;
varying vec3 var_LightDir;

void main()
{
    gl_Position = ftransform();
    var_TexDiffuse = (gl_TextureMatrix[0] * vec4(attr_TexCoord0, 0.0, 1.0)).st;
    var_TexNormal = (gl_TextureMatrix[1] * vec4(attr_TexCoord1, 0.0, 1.0)).st;
    var_TexAtten = (gl_TextureMatrix[2] * gl_Vertex).xyz;
    vec3 L = u_LightOrigin - gl_Vertex.xyz;
    var_LightDir = vec3(dot(attr_Tangent, L), dot(attr_Binormal, L), dot(gl_Normal, L));
}
