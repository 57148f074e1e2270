// lighting_DB_omni: diffuse x light x attenuation x max(Nmap.L, 0).
#version 110

uniform sampler2D u_DiffuseMap;
uniform sampler2D u_NormalMap;
uniform sampler2D u_AttenuationMapXY;
uniform sampler2D u_AttenuationMapZ;
uniform vec3 u_LightColor;

varying vec2 var_TexDiffuse;
varying vec2 var_TexNormal;
varying vec3 var_TexAtten;
varying vec3 var_LightDir;

// Normal maps store a component c as c x 127 + 128.  A texel that decodes
// to (almost) nothing, as the built-in flat image does, is the unbumped
// normal.
vec3 DecodeNormal(vec4 texel)
{
    vec3 n = texel.xyz * (255.0 / 127.0) - (128.0 / 127.0);
    return dot(n, n) > 0.0001 ? normalize(n) : vec3(0.0, 0.0, 1.0);
}

void main()
{
    vec3 inside = step(vec3(0.0), var_TexAtten) * step(var_TexAtten, vec3(1.0));
    vec3 attenuation = texture2D(u_AttenuationMapXY, var_TexAtten.xy).rgb *
                       texture2D(u_AttenuationMapZ, vec2(var_TexAtten.z, 0.5)).rgb * (inside.x * inside.y * inside.z);
    vec3 N = DecodeNormal(texture2D(u_NormalMap, var_TexNormal));
    vec3 L = normalize(var_LightDir);
    vec4 diffuse = texture2D(u_DiffuseMap, var_TexDiffuse);
    gl_FragColor = vec4(diffuse.rgb * u_LightColor * attenuation * max(dot(N, L), 0.0), diffuse.a);
}
