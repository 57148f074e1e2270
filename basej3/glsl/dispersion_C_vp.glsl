// dispersion_C: refraction whose index differs per colour channel, so
// edges split into coloured fringes; mixed with the reflection by a
// fresnel term.  Vertex side: world-space position and normal.
#version 110

varying vec3 var_Position;
varying vec3 var_Normal;

void main()
{
    gl_Position = ftransform();
    var_Position = (gl_TextureMatrix[0] * gl_Vertex).xyz;
    var_Normal = (gl_TextureMatrix[0] * vec4(gl_Normal, 0.0)).xyz;
}
