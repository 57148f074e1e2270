// lighting_D_direct: diffuse x (ambient + directed x max(N.L, 0)).
#version 110

uniform sampler2D u_DiffuseMap;
uniform vec3 u_AmbientColor;
uniform vec3 u_LightDir;
uniform vec3 u_LightColor;

varying vec2 var_TexDiffuse;
varying vec3 var_Normal;

void main()
{
    vec3 N = normalize(var_Normal);
    vec3 L = normalize(u_LightDir);
    vec4 diffuse = texture2D(u_DiffuseMap, var_TexDiffuse);
    vec3 light = u_AmbientColor + u_LightColor * max(dot(N, L), 0.0);
    gl_FragColor = vec4(diffuse.rgb * light, diffuse.a);
}
