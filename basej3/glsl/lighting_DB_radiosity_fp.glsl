// lighting_DB_radiosity: diffuse x lightmap x bump, where bump is
// max(Nmap.L, 0) / max(Nflat.L, 0.25) for the deluxe direction L: a flat
// normal map leaves the lightmap as it is, bumps shade by their slope.
#version 110

uniform sampler2D u_DiffuseMap;
uniform sampler2D u_NormalMap;
uniform sampler2D u_LightMap;
uniform sampler2D u_DeluxeMap;

varying vec2 var_TexDiffuse;
varying vec2 var_TexNormal;
varying vec2 var_TexLight;
varying vec3 var_Tangent;
varying vec3 var_Binormal;
varying vec3 var_Normal;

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
    // The deluxe direction is in the surface's space, turned into tangent
    // space; a texel without a direction is light along the normal.
    vec3 dir = texture2D(u_DeluxeMap, var_TexLight).xyz * (255.0 / 127.0) - (128.0 / 127.0);
    vec3 L = dot(dir, dir) > 0.0001
                 ? normalize(vec3(dot(var_Tangent, dir), dot(var_Binormal, dir), dot(var_Normal, dir)))
                 : vec3(0.0, 0.0, 1.0);
    vec3 N = DecodeNormal(texture2D(u_NormalMap, var_TexNormal));
    float bump = max(dot(N, L), 0.0) / max(L.z, 0.25);
    vec4 diffuse = texture2D(u_DiffuseMap, var_TexDiffuse);
    gl_FragColor = vec4(diffuse.rgb * texture2D(u_LightMap, var_TexLight).rgb * bump, diffuse.a);
}
