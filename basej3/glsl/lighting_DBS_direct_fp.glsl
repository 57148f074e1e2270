// lighting_DBS_direct: diffuse x (ambient + directed x max(N.L, 0))
// + specular map x directed x max(N.H, 0)^exponent, H halfway between the
// light and view directions.
#version 110

uniform sampler2D u_DiffuseMap;
uniform sampler2D u_NormalMap;
uniform sampler2D u_SpecularMap;
uniform vec3 u_AmbientColor;
uniform vec3 u_LightColor;
uniform float u_SpecularExponent;

varying vec2 var_TexDiffuse;
varying vec2 var_TexNormal;
varying vec2 var_TexSpecular;
varying vec3 var_LightDir;
varying vec3 var_ViewDir;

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
    vec3 N = DecodeNormal(texture2D(u_NormalMap, var_TexNormal));
    vec3 L = normalize(var_LightDir);
    vec3 H = normalize(L + normalize(var_ViewDir));
    vec4 diffuse = texture2D(u_DiffuseMap, var_TexDiffuse);
    vec3 specular = texture2D(u_SpecularMap, var_TexSpecular).rgb * u_LightColor *
                    pow(max(dot(N, H), 0.0), u_SpecularExponent);
    vec3 light = u_AmbientColor + u_LightColor * max(dot(N, L), 0.0);
    gl_FragColor = vec4(diffuse.rgb * light + specular, diffuse.a);
}
