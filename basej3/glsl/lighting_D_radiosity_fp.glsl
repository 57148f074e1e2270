// lighting_D_radiosity: diffuse x lightmap.
#version 110

uniform sampler2D u_DiffuseMap;
uniform sampler2D u_LightMap;

varying vec2 var_TexDiffuse;
varying vec2 var_TexLight;

void main()
{
    vec4 diffuse = texture2D(u_DiffuseMap, var_TexDiffuse);
    gl_FragColor = vec4(diffuse.rgb * texture2D(u_LightMap, var_TexLight).rgb, diffuse.a);
}
