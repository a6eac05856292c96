// another.aim: the title that slides into the upper half of the screen,
// 320 x 90: the group's name in polished gold letters with a chrome bar.
// The background is transparent and becomes entry 0, black.
#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 6 }
camera { orthographic location <0, 0, -10> look_at 0 right x * 6.4 up y * 1.8 }
light_source { <-6, 8, -10> color rgb 1.3 }
light_source { <6, -3, -8> color rgb <0.5, 0.6, 1.0> shadowless }
// A sky for the metal to mirror, which the camera itself never sees, so
// the background stays transparent.
sphere { 0, 100 hollow no_image
  pigment { gradient y color_map { [0 rgb <0.05, 0.02, 0.0>] [0.5 rgb <1.0, 0.6, 0.2>] [0.52 rgb <0.1, 0.1, 0.3>] [1 rgb <0.7, 0.8, 1.0>] } scale 200 translate -100 * y }
  finish { emission 1 diffuse 0 }
}
#declare Gold = texture {
  pigment { rgb <1.0, 0.72, 0.25> }
  finish { ambient 0 diffuse 0.35 reflection { 0.5 metallic } specular 0.9 roughness 0.004 metallic }
}
#declare Chrome = texture {
  pigment { rgb <0.85, 0.9, 1.0> }
  finish { ambient 0 diffuse 0.25 reflection { 0.7 metallic } specular 0.9 roughness 0.002 metallic }
}
text { ttf "DejaVuSans-Bold.ttf" "KV LAB" 0.4, 0
  texture { Gold }
  scale <1.45, 1.3, 1> translate <-2.75, -0.42, 0>
  rotate x * -12
}
box { <-3.1, -0.78, -0.1>, <3.1, -0.66, 0.1> texture { Chrome } }
box { <-3.1, 0.74, -0.1>, <3.1, 0.84, 0.1> texture { Chrome } }
