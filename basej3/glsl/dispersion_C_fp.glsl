// dispersion_C: red, green and blue refracted with the three ratios of
// u_EtaRatio, mixed with the reflection by the reflectance of refraction_C.
#version 110

uniform samplerCube u_ColorMap;
uniform vec3 u_ViewOrigin;
uniform vec3 u_EtaRatio;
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
    vec4 refracted;
    refracted.r = textureCube(u_ColorMap, refract(I, N, u_EtaRatio.x)).r;
    refracted.g = textureCube(u_ColorMap, refract(I, N, u_EtaRatio.y)).g;
    refracted.b = textureCube(u_ColorMap, refract(I, N, u_EtaRatio.z)).b;
    refracted.a = 1.0;
    gl_FragColor = mix(refracted, textureCube(u_ColorMap, reflect(I, N)), reflectance);
}
