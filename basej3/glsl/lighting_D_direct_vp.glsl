// lighting_D_direct: a surface lit by the light grid's two terms (ambient
// and one directed light), per fragment from the vertex normal.
// Vertex side: the diffuse coordinates and the normal, both in the entity's
// own space (the light direction uniform is given in that space).
#version 110

attribute vec2 attr_TexCoord0;

varying vec2 var_TexDiffuse;
varying vec3 var_Normal;

void main()
{
    gl_Position = ftransform();
    var_TexDiffuse = (gl_TextureMatrix[0] * vec4(attr_TexCoord0, 0.0, 1.0)).st;
    var_Normal = gl_Normal;
}
