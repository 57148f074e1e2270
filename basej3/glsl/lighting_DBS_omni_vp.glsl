// lighting_DBS_omni: one light's contribution with bump mapping and a
// specular highlight that follows the viewer.
// Vertex side: attenuation coordinates through texture matrix 3, light and
// view directions in tangent space (both origins in the entity's space).
#version 110

attribute vec2 attr_TexCoord0;
attribute vec2 attr_TexCoord1;
attribute vec2 attr_TexCoord2;
attribute vec3 attr_Tangent;
attribute vec3 attr_Binormal;

uniform vec3 u_LightOrigin;
uniform vec3 u_ViewOrigin;

varying vec2 var_TexDiffuse;
varying vec2 var_TexNormal;
varying vec2 var_TexSpecular;
varying vec3 var_TexAtten;
varying vec3 var_LightDir;
varying vec3 var_ViewDir;

void main()
{
    gl_Position = ftransform();
    var_TexDiffuse = (gl_TextureMatrix[0] * vec4(attr_TexCoord0, 0.0, 1.0)).st;
    var_TexNormal = (gl_TextureMatrix[1] * vec4(attr_TexCoord1, 0.0, 1.0)).st;
    var_TexSpecular = (gl_TextureMatrix[2] * vec4(attr_TexCoord2, 0.0, 1.0)).st;
    var_TexAtten = (gl_TextureMatrix[3] * gl_Vertex).xyz;
    vec3 L = u_LightOrigin - gl_Vertex.xyz;
    vec3 V = u_ViewOrigin - gl_Vertex.xyz;
    var_LightDir = vec3(dot(attr_Tangent, L), dot(attr_Binormal, L), dot(gl_Normal, L));
    var_ViewDir = vec3(dot(attr_Tangent, V), dot(attr_Binormal, V), dot(gl_Normal, V));
}
