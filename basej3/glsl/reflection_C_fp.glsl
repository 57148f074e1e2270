// reflection_C: the cube map in the direction of the view ray mirrored
// about the normal.
#version 110

uniform samplerCube u_ColorMap;
uniform vec3 u_ViewOrigin;

varying vec3 var_Position;
varying vec3 var_Normal;

void main()
{
    vec3 I = normalize(var_Position - u_ViewOrigin);
    vec3 N = normalize(var_Normal);
    gl_FragColor = textureCube(u_ColorMap, reflect(I, N));
}
