// heatHaze: the screen copy read at this fragment's place plus the normal
// map's xy times the shift size.  FBufScale turns pixels into 0..1 of the
// window; NPotScale the window into the power-of-two copy's used part.
#version 110

uniform sampler2D u_ColorMap;
uniform sampler2D u_NormalMap;
uniform vec2 u_FBufScale;
uniform vec2 u_NPotScale;

varying vec2 var_TexNormal;
varying float var_DeformScale;

void main()
{
    vec3 N = texture2D(u_NormalMap, var_TexNormal).xyz * (255.0 / 127.0) - (128.0 / 127.0);
    vec2 st = gl_FragCoord.xy * u_FBufScale + N.xy * var_DeformScale;
    gl_FragColor = texture2D(u_ColorMap, clamp(st, 0.0, 1.0) * u_NPotScale);
}
