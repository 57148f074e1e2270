// skybox: the cube map along the view ray.
#version 110

uniform samplerCube u_ColorMap;
uniform vec3 u_ViewOrigin;

varying vec3 var_Position;

void main()
{
    gl_FragColor = textureCube(u_ColorMap, var_Position - u_ViewOrigin);
}
