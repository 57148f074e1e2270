// lighting_DBS_radiosity: lightmap lighting with bump mapping and a
// specular highlight from the deluxe direction that follows the viewer.
// Vertex side: coordinates of the four maps (lightmap and deluxe map share
// texture 3's coordinates, matrix 3), the tangent frame and the direction
// to the eye (given in the entity's space).
#version 110

attribute vec2 attr_TexCoord0;
attribute vec2 attr_TexCoord1;
attribute vec2 attr_TexCoord2;
attribute vec2 attr_TexCoord3;
attribute vec3 attr_Tangent;
attribute vec3 attr_Binormal;

uniform vec3 u_ViewOrigin;

varying vec2 var_TexDiffuse;
varying vec2 var_TexNormal;
varying vec2 var_TexSpecular;
varying vec2 var_TexLight;
varying vec3 var_Tangent;
varying vec3 var_Binormal;
varying vec3 var_Normal;
varying vec3 var_ViewDir;

void main()
{
    gl_Position = ftransform();
    var_TexDiffuse = (gl_TextureMatrix[0] * vec4(attr_TexCoord0, 0.0, 1.0)).st;
    var_TexNormal = (gl_TextureMatrix[1] * vec4(attr_TexCoord1, 0.0, 1.0)).st;
    var_TexSpecular = (gl_TextureMatrix[2] * vec4(attr_TexCoord2, 0.0, 1.0)).st;
    var_TexLight = (gl_TextureMatrix[3] * vec4(attr_TexCoord3, 0.0, 1.0)).st;
    var_Tangent = attr_Tangent;
    var_Binormal = attr_Binormal;
    var_Normal = gl_Normal;
    vec3 V = u_ViewOrigin - gl_Vertex.xyz;
    var_ViewDir = vec3(dot(attr_Tangent, V), dot(attr_Binormal, V), dot(gl_Normal, V));
}
