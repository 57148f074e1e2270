// skybox: the cube map in the direction from the eye to each point, so the
// surface shows a box at infinity.  Vertex side: world-space position.
#version 110

varying vec3 var_Position;

void main()
{
    gl_Position = ftransform();
    var_Position = (gl_TextureMatrix[0] * gl_Vertex).xyz;
}
