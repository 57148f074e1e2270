// refraction_C: mix(refracted, reflected, r) with the reflectance
// r = clamp(scale x (1 + I.N)^power + 1 - bias, 0, 1): looking straight at
// the surface shows what is behind it, grazing views mirror.
#version 110

uniform samplerCube u_ColorMap;
uniform vec3 u_ViewOrigin;
uniform float u_RefractionIndex;
uniform float u_FresnelPower;
uniform float u_FresnelScale;
uniform float u_FresnelBias;

varying vec3 var_Position;
varying vec3 var_Normal;

void main()
{
    vec3 I = normalize(var_Position - u_ViewOrigin);
    vec3 N = normalize(var_Normal);
    float reflectance = clamp(u_FresnelScale * pow(max(1.0 + dot(I, N), 0.0), u_FresnelPower) + 1.0 - u_FresnelBias, 0.0, 1.0);
    vec4 reflected = textureCube(u_ColorMap, reflect(I, N));
    vec4 refracted = textureCube(u_ColorMap, refract(I, N, u_RefractionIndex));
    gl_FragColor = mix(refracted, reflected, reflectance);
}
