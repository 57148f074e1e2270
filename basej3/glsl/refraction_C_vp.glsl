// refraction_C: the environment cube map seen through the surface (bent by
// the refraction index) and mirrored in it, mixed by a fresnel term.
// Vertex side: world-space position and normal through texture matrix 0.
#version 110

varying vec3 var_Position;
varying vec3 var_Normal;

void main()
{
    gl_Position = ftransform();
    var_Position = (gl_TextureMatrix[0] * gl_Vertex).xyz;
    var_Normal = (gl_TextureMatrix[0] * vec4(gl_Normal, 0.0)).xyz;
}
