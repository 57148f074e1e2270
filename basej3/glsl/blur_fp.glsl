// blur: the original screen copy (u_ColorMap) plus the average of 13
// samples of the contrast copy (u_ContrastMap) on a cross around the
// fragment, BlurMagnitude x 32 pixels apart (4 at the default 0.125).
#version 110

uniform sampler2D u_ColorMap;
uniform sampler2D u_ContrastMap;
uniform float u_BlurMagnitude;
uniform vec2 u_FBufScale;
uniform vec2 u_NPotScale;

vec3 Contrast(vec2 st)
{
    return texture2D(u_ContrastMap, clamp(st, 0.0, 1.0) * u_NPotScale).rgb;
}

void main()
{
    vec2 st = gl_FragCoord.xy * u_FBufScale;
    vec2 offset = u_FBufScale * (u_BlurMagnitude * 32.0);
    vec3 sum = Contrast(st);
    for (int i = 1; i <= 3; i++) {
        float k = float(i);
        sum += Contrast(st + vec2(offset.x * k, 0.0)) + Contrast(st - vec2(offset.x * k, 0.0));
        sum += Contrast(st + vec2(0.0, offset.y * k)) + Contrast(st - vec2(0.0, offset.y * k));
    }
    vec3 original = texture2D(u_ColorMap, st * u_NPotScale).rgb;
    gl_FragColor = vec4(original + sum / 13.0, 1.0);
}
