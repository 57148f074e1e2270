// lighting_DBS_radiosity: lightmap x (diffuse x bump + specular map x
// max(N.H, 0)^exponent), L the deluxe direction in tangent space.
#version 110

uniform sampler2D u_DiffuseMap;
uniform sampler2D u_NormalMap;
uniform sampler2D u_SpecularMap;
uniform sampler2D u_LightMap;
uniform sampler2D u_DeluxeMap;
uniform float u_SpecularExponent;

varying vec2 var_TexDiffuse;
varying vec2 var_TexNormal;
varying vec2 var_TexSpecular;
varying vec2 var_TexLight;
varying vec3 var_Tangent;
varying vec3 var_Binormal;
varying vec3 var_Normal;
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
    // The deluxe direction is in the surface's space, turned into tangent
    // space; a texel without a direction is light along the normal.
    vec3 dir = texture2D(u_DeluxeMap, var_TexLight).xyz * (255.0 / 127.0) - (128.0 / 127.0);
    vec3 L = dot(dir, dir) > 0.0001
                 ? normalize(vec3(dot(var_Tangent, dir), dot(var_Binormal, dir), dot(var_Normal, dir)))
                 : vec3(0.0, 0.0, 1.0);
    vec3 N = DecodeNormal(texture2D(u_NormalMap, var_TexNormal));
    vec3 H = normalize(L + normalize(var_ViewDir));
    float bump = max(dot(N, L), 0.0) / max(L.z, 0.25);
    vec3 lightmap = texture2D(u_LightMap, var_TexLight).rgb;
    vec4 diffuse = texture2D(u_DiffuseMap, var_TexDiffuse);
    vec3 specular = texture2D(u_SpecularMap, var_TexSpecular).rgb * pow(max(dot(N, H), 0.0), u_SpecularExponent);
    gl_FragColor = vec4(lightmap * (diffuse.rgb * bump + specular), diffuse.a);
}
