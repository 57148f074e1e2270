// lighting_DBS_direct: light-grid lighting with bump mapping and a
// specular highlight that follows the viewer.
// Vertex side: light and view directions in tangent space (the view origin
// is the eye in the entity's space); diffuse, normal and specular
// coordinates.
#version 110

attribute vec2 attr_TexCoord0;
attribute vec2 attr_TexCoord1;
attribute vec2 attr_TexCoord2;
attribute vec3 attr_Tangent;
attribute vec3 attr_Binormal;

uniform vec3 u_LightDir;
uniform vec3 u_ViewOrigin;

varying vec2 var_TexDiffuse;
varying vec2 var_TexNormal;
varying vec2 var_TexSpecular;
varying vec3 var_LightDir;
varying vec3 var_ViewDir;

void main()
{
    gl_Position = ftransform();
    var_TexDiffuse = (gl_TextureMatrix[0] * vec4(attr_TexCoord0, 0.0, 1.0)).st;
    var_TexNormal = (gl_TextureMatrix[1] * vec4(attr_TexCoord1, 0.0, 1.0)).st;
    var_TexSpecular = (gl_TextureMatrix[2] * vec4(attr_TexCoord2, 0.0, 1.0)).st;
    vec3 V = u_ViewOrigin - gl_Vertex.xyz;
    var_LightDir = vec3(dot(attr_Tangent, u_LightDir), dot(attr_Binormal, u_LightDir), dot(gl_Normal, u_LightDir));
    var_ViewDir = vec3(dot(attr_Tangent, V), dot(attr_Binormal, V), dot(gl_Normal, V));
}
