// reflection_C: the environment cube map reflected in the surface.
// Vertex side: texture matrix 0 holds the entity's model matrix, which
// carries position and normal into world space, where the view origin is.
#version 110

varying vec3 var_Position;
varying vec3 var_Normal;

void main()
{
    gl_Position = ftransform();
    var_Position = (gl_TextureMatrix[0] * gl_Vertex).xyz;
    var_Normal = (gl_TextureMatrix[0] * vec4(gl_Normal, 0.0)).xyz;
}
